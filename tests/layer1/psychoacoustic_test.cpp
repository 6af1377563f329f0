#include "encoder/layer1/fft.h"
#include "encoder/layer1/psychoacoustic.h"
#include "encoder/layer1/tables.h"

#include <cmath>
#include <complex>
#include <gtest/gtest.h>
#include <numbers>
#include <vector>

namespace velmora::layer1 {
namespace {

TEST(PowerSpectrum, MatchesADirectTransform) {
    std::vector<float> x(PowerSpectrum512::kSize);
    std::uint32_t state = 12345;
    for (float& v : x) {
        state = state * 1664525U + 1013904223U;
        v = static_cast<float>(state >> 8) / 8388608.0f - 1.0f;
    }
    PowerSpectrum512 fft;
    std::array<float, PowerSpectrum512::kBins> power{};
    fft.compute(x.data(), power);
    for (int k = 0; k < PowerSpectrum512::kBins; ++k) {
        std::complex<double> sum;
        for (int n = 0; n < PowerSpectrum512::kSize; ++n) {
            sum += static_cast<double>(x[n]) *
                   std::polar(1.0, -2.0 * std::numbers::pi * k * n / PowerSpectrum512::kSize);
        }
        EXPECT_NEAR(power[k], std::norm(sum), 1e-3 * std::norm(sum) + 1e-2) << "bin " << k;
    }
}

std::array<float, kSubbands> smrOf(const std::vector<float>& samples, int sampleRate) {
    PsychoacousticModel1 model(sampleRate, 96);
    std::array<float, kSubbands> scalefactor{};
    scalefactor.fill(scalefactorDb(kScalefactorCount - 1));
    std::array<float, kSubbands> smr{};
    model.signalToMask(samples.data(), scalefactor, smr);
    return smr;
}

TEST(PsychoacousticModel1, ALoudToneNeedsBitsWhereItIsAndMasksFarAway) {
    constexpr int kRate = 44100;
    std::vector<float> tone(PsychoacousticModel1::kFftSize);
    for (std::size_t i = 0; i < tone.size(); ++i) {
        tone[i] = 0.5f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 1000.0 * i / kRate));
    }
    const auto smr = smrOf(tone, kRate);
    const int toneSubband = static_cast<int>(1000.0 / (kRate / 2.0 / kSubbands));
    EXPECT_GT(smr[toneSubband], 30.0f);
    for (int sb = 16; sb < kSubbands; ++sb) {
        EXPECT_LT(smr[sb], 0.0f) << "subband " << sb;
    }
}

TEST(PsychoacousticModel1, SignalsBelowTheThresholdInQuietNeedNothing) {
    std::vector<float> faint(PsychoacousticModel1::kFftSize);
    std::uint32_t state = 99;
    for (float& v : faint) {
        state = state * 1664525U + 1013904223U;
        v = 1e-5f * (static_cast<float>(state >> 8) / 8388608.0f - 1.0f);
    }
    for (const float smr : smrOf(faint, 48000)) {
        EXPECT_LT(smr, 0.0f);
    }
}

} // namespace
} // namespace velmora::layer1
