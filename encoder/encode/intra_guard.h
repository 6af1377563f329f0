#pragma once

#include "encoder/encode/coefficient_limits.h"

#include <cstdint>
#include <optional>

namespace velmora::encoder {

// An I-picture at scale 1 far worse than the P-pictures after it had blocks clipped, so the
// I-pictures keep scale 2 for some GOPs; a picture about to be sent whose clipping would cost
// more than scale 1 gains starts the hold before any I-picture clipped:
// docs/video-cd-encoding.md, "Intra guard".
class IntraScaleGuard {
public:
    // Sharp content that lasts (a letterbox bar, a caption) is found all the same, at a fraction
    // of the cost of looking at every picture.
    static constexpr int kLookAheadEvery = 4;

    // One coded picture, in coding order: its type (I, P or B), quantiser scale and error (mean
    // squared, luma).
    void picture(char type, double quantiser, double error);
    // Whether I-pictures should keep scale 2 now.
    bool holding() const { return holdGops_ > 0; }
    // The error the intra coding at scale 1 of picture `sent` (in display order) may add by
    // clipping before it matters: any, while holding; otherwise the whole error of the last
    // P-picture, what scale 1 is worth. None where it is not looked at: before a P-picture has
    // been coded, and while not holding all but one picture in kLookAheadEvery.
    std::optional<double> clippingThatMatters(std::int64_t sent) const;
    // A picture about to be sent, with the error its intra coding at scale 1 would add by
    // clipping: past what matters, the hold lasts through the next I-picture at least.
    void sent(double clippingError);

private:
    // What clipping must pass to matter, wherever a picture is looked at.
    std::optional<double> mark() const;

    double intraError_ = -1; // of this GOP's I-picture at scale 1, until judged
    double predictedErrorSum_ = 0;
    int predicted_ = 0;
    double lastPredictedError_ = -1;
    int holdGops_ = 0;
};

// The error (mean squared over the picture's samples) that coding `picture` intra at scale 1
// would add where its coefficients pass the levels (under the intra matrix; MPEG-1's default
// where there is none). The count stops once it is past `enough`.
double intraClippingError(const PlaneView& picture, const std::optional<QuantMatrix>& intraMatrix,
                          double enough);

} // namespace velmora::encoder
