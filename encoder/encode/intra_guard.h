#pragma once

#include "encoder/encode/coefficient_limits.h"

#include <optional>

namespace velmora::encoder {

// An I-picture at scale 1 far worse than the P-pictures after it had blocks clipped, so the
// I-pictures keep scale 2 for some GOPs: docs/video-cd-encoding.md, "Intra guard".
class IntraScaleGuard {
public:
    // One coded picture, in coding order: its type (I, P or B), quantiser scale and error (mean
    // squared, luma).
    void picture(char type, double quantiser, double error);
    // Whether I-pictures should keep scale 2 now.
    bool holding() const { return holdGops_ > 0; }
    // The pictures still hold what clipped: the hold lasts through the next I-picture at least,
    // instead of scale 1 being tried again on them.
    void keepHolding();

private:
    double intraError_ = -1; // of this GOP's I-picture at scale 1, until judged
    double predictedErrorSum_ = 0;
    int predicted_ = 0;
    int holdGops_ = 0;
};

// Whether some 8x8 block of `picture`, coded intra at scale 1, has a coefficient past the limit
// (under the intra matrix; MPEG-1's default where there is none).
bool hasIntraClipping(const PlaneView& picture, const std::optional<QuantMatrix>& intraMatrix);

} // namespace velmora::encoder
