#include "encoder/layer1/psychoacoustic.h"

#include "encoder/layer1/fast_math.h"
#include "encoder/layer1/hot_path.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace velmora::layer1 {
namespace {

constexpr int kLinesPerSubband = PsychoacousticModel1::kLines / kSubbands;

// Level of the power spectrum so that a full-scale signal sits near 96 dB.
constexpr float kPowerNormalisationDb = 90.302f;
// The threshold in quiet drops by this much when each channel has 96 kbit/s or more.
constexpr float kHighRateQuietOffsetDb = -12.0f;
constexpr int kHighRateKbpsPerChannel = 96;
// A local maximum counts as tonal when it stands this far above its neighbourhood.
constexpr float kTonalProminenceDb = 7.0f;
// Tonal maskers closer than this on the Bark scale merge into the stronger one.
constexpr float kTonalMergeBark = 0.5f;
// A masker spreads this far below and above itself on the Bark scale.
constexpr float kSpreadBelowBark = 3.0f;
constexpr float kSpreadAboveBark = 8.0f;
// The scale factor gives a floor for a subband's level: 20 log10(scf * 32768) - 10.
constexpr float kScalefactorLevelOffsetDb = 90.309f - 10.0f;
// Lines searched for tonal maxima; the neighbourhood widens with frequency.
constexpr int kFirstTonalLine = 3;
constexpr int kLastTonalLine = 249;
struct Neighbourhood {
    int belowLine;
    int reach;
};
constexpr std::array<Neighbourhood, 3> kNeighbourhoods = {{{63, 2}, {127, 3}, {250, 6}}};
// Threshold grid: every line below 48, every second to 96, every fourth above.
struct GridStep {
    int untilLine;
    int step;
};
constexpr std::array<GridStep, 3> kGridSteps = {{{48, 1}, {96, 2}, {256, 4}}};
constexpr float kGridBucketsPerBark = 8.0f;

float barkOf(double hz) {
    return static_cast<float>(13.0 * std::atan(0.00076 * hz) +
                              3.5 * std::atan((hz / 7500.0) * (hz / 7500.0)));
}

double quietThresholdDb(double hz) {
    const double khz = hz / 1000.0;
    return 3.64 * std::pow(khz, -0.8) - 6.5 * std::exp(-0.6 * (khz - 3.3) * (khz - 3.3)) +
           1e-3 * khz * khz * khz * khz;
}

// Adds one masker's threshold over grid points [from, to). The spreading function is linear in dz
// on each of its four pieces; choosing the piece per point by selects keeps this one loop that
// vectorises.
inline void spread(float* __restrict threshold, const float* __restrict bark, int from, int to,
                   float maskerBark, float base, float belowSlope, float aboveSlope) {
    for (int g = from; g < to; ++g) {
        const float dz = bark[g] - maskerBark;
        const float farBelow = 17.0f * (dz + 1.0f) - belowSlope;
        const float nearBelow = belowSlope * dz;
        const float nearAbove = -17.0f * dz;
        const float farAbove = -(dz - 1.0f) * aboveSlope - 17.0f;
        const float below = dz < -1.0f ? farBelow : nearBelow;
        const float above = dz < 1.0f ? nearAbove : farAbove;
        threshold[g] += powerOfDb(base + (dz < 0.0f ? below : above));
    }
}

} // namespace

PsychoacousticModel1::PsychoacousticModel1(int sampleRate, int bitrateKbpsPerChannel) {
    // A Hann window scaled to unit power, with the transform's 1/N folded in.
    const double windowGain = std::sqrt(8.0 / 3.0) / kFftSize;
    for (int l = 0; l < kFftSize; ++l) {
        window_[l] = static_cast<float>(windowGain * 0.5 *
                                        (1.0 - std::cos(2.0 * std::numbers::pi * l / kFftSize)));
    }
    const double quietOffset =
        bitrateKbpsPerChannel >= kHighRateKbpsPerChannel ? kHighRateQuietOffsetDb : 0.0;
    const double lineHz = static_cast<double>(sampleRate) / kFftSize;
    for (int k = 0; k <= kLines; ++k) {
        const double hz = std::max(k, 1) * lineHz;
        bark_[k] = barkOf(hz);
        quietPower_[k] = powerOfDb(static_cast<float>(quietThresholdDb(hz) + quietOffset));
        criticalBand_[k] = static_cast<int>(bark_[k]);
    }
    for (int k = 0; k <= kLines; ++k) {
        reach_[k] = static_cast<std::uint8_t>(kNeighbourhoods.back().reach);
        for (const Neighbourhood& n : kNeighbourhoods) {
            if (k < n.belowLine) {
                reach_[k] = static_cast<std::uint8_t>(n.reach);
                break;
            }
        }
    }
    const int bands = criticalBand_[kLines] + 1;
    bandCentre_.assign(bands, -1);
    bandFirst_.assign(bands + 1, kLines);
    for (int k = kLines - 1; k >= 1; --k) {
        bandFirst_[criticalBand_[k]] = k;
    }
    // A band with no line of its own starts where the next one does.
    for (int band = bands - 1; band >= 0; --band) {
        bandFirst_[band] = std::min(bandFirst_[band], bandFirst_[band + 1]);
    }
    for (int band = 0; band < bands; ++band) {
        double logSum = 0.0;
        int count = 0;
        for (int k = 1; k < kLines; ++k) {
            if (criticalBand_[k] == band) {
                logSum += std::log(static_cast<double>(k));
                ++count;
            }
        }
        if (count > 0) {
            bandCentre_[band] = static_cast<int>(std::lround(std::exp(logSum / count)));
        }
    }
    int line = 1;
    for (const GridStep& range : kGridSteps) {
        for (; line < range.untilLine; line += range.step) {
            gridLine_.push_back(line);
            gridBark_.push_back(bark_[line]);
        }
    }
    gridThreshold_.assign(gridLine_.size(), 0.0f);
    const int buckets = static_cast<int>(bark_[kLines] * kGridBucketsPerBark) + 2;
    gridAtBark_.assign(buckets, static_cast<int>(gridLine_.size()));
    for (int q = buckets - 1, g = static_cast<int>(gridLine_.size()); q >= 0; --q) {
        while (g > 0 && gridBark_[g - 1] >= static_cast<float>(q) / kGridBucketsPerBark) {
            --g;
        }
        gridAtBark_[q] = g;
    }
    for (int sb = 0, g = 0; sb <= kSubbands; ++sb) {
        while (g < static_cast<int>(gridLine_.size()) && gridLine_[g] < sb * kLinesPerSubband) {
            ++g;
        }
        gridOfSubband_[sb] = g;
    }
    maskers_.reserve(kLines);
    kept_.reserve(kLines);
}

void PsychoacousticModel1::signalToMask(const float* samples,
                                        const std::array<float, kSubbands>& scalefactorDb,
                                        std::array<float, kSubbands>& smr) {
    for (int l = 0; l < kFftSize; ++l) {
        windowed_[l] = window_[l] * samples[l];
    }
    fft_.compute(windowed_.data(), power_);
    const float normalisation = powerOfDb(kPowerNormalisationDb);
    for (float& p : power_) {
        p *= normalisation;
    }

    maskers_.clear();
    findTonalMaskers();
    findNoiseMaskers();
    decimateMaskers();
    globalThreshold();

    for (int sb = 0; sb < kSubbands; ++sb) {
        const auto first = power_.begin() + sb * kLinesPerSubband;
        const float peak = *std::max_element(first, first + kLinesPerSubband);
        const float scalefactorPower = powerOfDb(scalefactorDb[sb] + kScalefactorLevelOffsetDb);
        float minimum = gridThreshold_[gridOfSubband_[sb]];
        for (int g = gridOfSubband_[sb] + 1; g < gridOfSubband_[sb + 1]; ++g) {
            minimum = std::min(minimum, gridThreshold_[g]);
        }
        // The level over the minimum threshold, taken as one ratio to save a logarithm.
        smr[sb] = dbOfPower(std::max(peak, scalefactorPower) / minimum);
    }
}

void PsychoacousticModel1::findTonalMaskers() {
    claimed_.fill(false);
    const float prominence = powerOfDb(kTonalProminenceDb);
    const float* p = power_.data();
    // Every neighbourhood spans at least two lines each side, so a branch-free pass over all
    // lines finds the few candidates that the full test then looks at.
    for (int k = kFirstTonalLine; k <= kLastTonalLine; ++k) {
        candidate_[k] = static_cast<std::uint8_t>((p[k] > p[k - 1]) & (p[k] >= p[k + 1]) &
                                                  (p[k] >= prominence * p[k - 2]) &
                                                  (p[k] >= prominence * p[k + 2]));
    }
    for (int k = kFirstTonalLine; k <= kLastTonalLine; ++k) {
        if (candidate_[k] == 0) {
            continue;
        }
        const int reach = reach_[k];
        bool tonal = true;
        for (int j = 3; j <= reach && tonal; ++j) {
            tonal = p[k] >= prominence * p[k - j] && p[k] >= prominence * p[k + j];
        }
        if (!tonal) {
            continue;
        }
        const float sum = p[k - 1] + p[k] + p[k + 1];
        maskers_.push_back(Masker{bark_[k], dbOfPower(sum), sum, k, true});
        for (int j = -reach; j <= reach; ++j) {
            claimed_[k + j] = true;
        }
    }
}

void PsychoacousticModel1::findNoiseMaskers() {
    // Critical bands are runs of lines: one masked sum per band.
    for (std::size_t band = 0; band < bandCentre_.size(); ++band) {
        float sum = 0.0f;
        for (int k = bandFirst_[band]; k < bandFirst_[band + 1]; ++k) {
            sum += claimed_[k] ? 0.0f : power_[k];
        }
        const int centre = bandCentre_[band];
        if (centre > 0 && sum > 0.0f) {
            maskers_.push_back(Masker{bark_[centre], dbOfPower(sum), sum, centre, false});
        }
    }
}

void PsychoacousticModel1::decimateMaskers() {
    // Tonal maskers arrive in order of frequency, which is all the merging below needs.
    kept_.clear();
    const Masker* lastTonal = nullptr;
    for (const Masker& m : maskers_) {
        // Below the threshold in quiet a masker masks nothing.
        if (m.power < quietPower_[m.line]) {
            continue;
        }
        if (m.tonal) {
            if (lastTonal != nullptr && m.bark - lastTonal->bark < kTonalMergeBark) {
                if (m.power <= lastTonal->power) {
                    continue;
                }
                // The new one is stronger: drop the previous tonal masker.
                const auto previous =
                    std::find_if(kept_.begin(), kept_.end(), [&](const Masker& k) {
                        return k.tonal && k.line == lastTonal->line;
                    });
                if (previous != kept_.end()) {
                    kept_.erase(previous);
                }
            }
            lastTonal = &m;
        }
        kept_.push_back(m);
    }
}

VELMORA_LAYER1_HOT_PATH void PsychoacousticModel1::globalThreshold() {
    const int gridSize = static_cast<int>(gridLine_.size());
    float* __restrict threshold = gridThreshold_.data();
    const float* __restrict bark = gridBark_.data();
    for (int g = 0; g < gridSize; ++g) {
        threshold[g] = quietPower_[gridLine_[g]];
    }
    const int lastBucket = static_cast<int>(gridAtBark_.size()) - 1;
    const auto firstAtOrAbove = [&](float z) {
        const int bucket = std::clamp(static_cast<int>(z * kGridBucketsPerBark), 0, lastBucket);
        int g = gridAtBark_[bucket];
        while (g < gridSize && bark[g] < z) {
            ++g;
        }
        return g;
    };
    for (const Masker& m : kept_) {
        // The masking index: how far below a masker's own level its threshold lies.
        const float index =
            m.tonal ? -1.525f - 0.275f * m.bark - 4.5f : -1.525f - 0.175f * m.bark - 0.5f;
        const float base = m.levelDb + index;
        const float x = m.levelDb;
        const float belowSlope = 0.4f * x + 6.0f;
        const float aboveSlope = 17.0f - 0.15f * x;
        const int from = firstAtOrAbove(m.bark - kSpreadBelowBark);
        const int to = firstAtOrAbove(m.bark + kSpreadAboveBark);
        spread(threshold, bark, from, to, m.bark, base, belowSlope, aboveSlope);
    }
}

} // namespace velmora::layer1
