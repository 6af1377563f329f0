#include "encoder/encode/intra_guard.h"

#include <algorithm>
#include <cmath>
#include <numeric>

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

} // namespace

void IntraScaleGuard::picture(char type, double quantiser, double error) {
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

void IntraScaleGuard::keepHolding() {
    if (holdGops_ > 0) {
        holdGops_ = std::max(holdGops_, kHoldWhileClipping);
    }
}

bool hasIntraClipping(const PlaneView& picture, const std::optional<QuantMatrix>& intraMatrix) {
    const Block limits = limitsOf(intraMatrix.value_or(kDefaultIntraMatrix));
    // The DC term has a precision of its own; the AC terms' bound is a quarter of the absolute
    // deviation from the block's mean.
    const float safeDeviation =
        kSumPerLimit * *std::ranges::min_element(limits.begin() + 1, limits.end());
    for (int y = 0; y + kBlock <= picture.height; y += kBlock) {
        for (int x = 0; x + kBlock <= picture.width; x += kBlock) {
            const Block samples = blockAt(picture, x, y);
            const float mean = std::accumulate(samples.begin(), samples.end(), 0.0F) /
                               static_cast<float>(samples.size());
            float deviation = 0;
            for (float sample : samples) {
                deviation += std::fabs(sample - mean);
            }
            if (deviation > safeDeviation && pastLimits(transform(samples), limits, 1)) {
                return true;
            }
        }
    }
    return false;
}

} // namespace velmora::encoder
