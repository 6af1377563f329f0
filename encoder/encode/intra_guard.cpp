#include "encoder/encode/intra_guard.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace velmora::encoder {
namespace {

// Scales below this are scale 1 (the rate control reports its multiplier in scale units).
constexpr double kScaleOne = 1.5;
// An I-picture at scale 1 with this many times the error of the P-pictures after it had clipped
// blocks: clipping showed 6 to 12 times, clean I-pictures up to twice.
constexpr double kClipped = 3.0;
constexpr int kJudgedAfterPPictures = 2;
// Sharp content stays sharp for a while; after this many GOPs scale 1 is tried again.
constexpr int kHoldGops = 8;
// The count drops at each I-picture, so two keep the next one at scale 2.
constexpr int kHoldWhileClipping = 2;

constexpr QuantMatrix kDefaultIntraMatrix{
    8,  16, 19, 22, 26, 27, 29, 34, 16, 16, 22, 24, 27, 29, 34, 37, 19, 22, 26, 27, 29, 34,
    34, 38, 22, 22, 26, 27, 29, 34, 37, 40, 22, 26, 27, 29, 32, 35, 40, 48, 26, 27, 29, 32,
    35, 40, 48, 58, 26, 27, 29, 34, 38, 46, 56, 69, 27, 29, 35, 38, 46, 56, 69, 83};

// Rows of one level each, for sums of differences from a level.
constexpr auto kLevelRows = [] {
    std::array<std::array<std::uint8_t, kBlock>, UINT8_MAX + 1> rows{};
    for (std::size_t level = 0; level < rows.size(); ++level) {
        rows[level].fill(static_cast<std::uint8_t>(level));
    }
    return rows;
}();

// Whether the 8x8 block at (x, y) deviates from its mean by more than `safe` in all, so that an
// AC coefficient could pass its limit: the one pass every picture pays. The mean is rounded,
// which moves the sum by at most half a level a sample.
bool mayPassLimits(BlockSad sad, const PlaneView& picture, int x, int y, float safe) {
    constexpr int kSamples = kBlock * kBlock;
    const std::uint8_t* block = picture.data + y * picture.linesize + x;
    const int sum = sad(block, picture.linesize, kLevelRows[0].data(), 0);
    const int mean = (sum + kSamples / 2) / kSamples;
    const int deviation = sad(block, picture.linesize, kLevelRows[mean].data(), 0);
    return static_cast<float>(deviation + kSamples / 2) > safe;
}

} // namespace

void IntraScaleGuard::picture(char type, double quantiser, double error) {
    if (type == 'P') {
        lastPredictedError_ = error;
    }
    if (type == 'I') {
        if (holdGops_ > 0) {
            --holdGops_;
        }
        intraError_ = quantiser < kScaleOne ? error : -1;
        predictedErrorSum_ = 0;
        predicted_ = 0;
    } else if (type == 'P' && intraError_ >= 0) {
        predictedErrorSum_ += error;
        if (++predicted_ == kJudgedAfterPPictures) {
            if (intraError_ > kClipped * predictedErrorSum_ / predicted_) {
                holdGops_ = kHoldGops;
            }
            intraError_ = -1;
        }
    }
}

std::optional<double> IntraScaleGuard::mark() const {
    if (holding()) {
        return 0.0;
    }
    if (lastPredictedError_ < 0) {
        return std::nullopt;
    }
    return lastPredictedError_;
}

std::optional<double> IntraScaleGuard::clippingThatMatters(std::int64_t sent) const {
    if (!holding() && sent % kLookAheadEvery != 0) {
        return std::nullopt;
    }
    return mark();
}

void IntraScaleGuard::sent(double clippingError) {
    if (const std::optional<double> matters = mark(); matters && clippingError > *matters) {
        holdGops_ = std::max(holdGops_, kHoldWhileClipping);
    }
}

double intraClippingError(const PlaneView& picture, const std::optional<QuantMatrix>& intraMatrix,
                          double enough) {
    const Block limits = limitsOf(intraMatrix.value_or(kDefaultIntraMatrix));
    // The DC term has a precision of its own; the AC terms' bound is a quarter of the absolute
    // deviation from the block's mean.
    const float safeDeviation =
        kSumPerLimit * *std::ranges::min_element(limits.begin() + 1, limits.end());
    const double samples = static_cast<double>(picture.width) * picture.height;
    const BlockSad sad = blockSad();
    double error = 0; // summed; the transform is orthonormal, so as in the samples
    for (int y = 0; y + kBlock <= picture.height; y += kBlock) {
        for (int x = 0; x + kBlock <= picture.width; x += kBlock) {
            if (!mayPassLimits(sad, picture, x, y, safeDeviation)) {
                continue;
            }
            const Block coefficients = transform(blockAt(picture, x, y));
            for (std::size_t i = 1; i < coefficients.size(); ++i) {
                const double past = std::fabs(coefficients[i]) - limits[i];
                if (past > 0) {
                    error += past * past;
                }
            }
            if (error / samples > enough) {
                return error / samples;
            }
        }
    }
    return error / samples;
}

} // namespace velmora::encoder
