#pragma once

#include "encoder/libav/owners.h"
#include "encoder/setup/plan.h"

namespace velmora::encoder {

// Crops, scales and letterboxes a decoded picture into the coded picture of the plan, in
// YUV 4:2:0; a picture that already is one passes through.
class PictureConversion {
public:
    // `sourceWidth` and `sourceHeight` are the size the plan's crop was made for.
    PictureConversion(const Plan& plan, int sourceWidth, int sourceHeight);

    av::Frame convert(const AVFrame* source);

private:
    const Plan& plan_;
    int sourceWidth_;
    int sourceHeight_;
    av::Sws sws_;
};

} // namespace velmora::encoder
