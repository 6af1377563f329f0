#pragma once

#include "encoder/filter/colour_filters.h"
#include "encoder/libav/owners.h"
#include "encoder/setup/plan.h"

#include <optional>

namespace velmora::encoder {

// Turns, crops, scales and letterboxes a decoded picture into the coded picture of the plan, in
// YUV 4:2:0 with BT.601's colour matrix as MPEG-1 players decode it; a picture that already is
// one passes through.
class PictureConversion {
public:
    // `sourceWidth` and `sourceHeight` are the stored size the plan's crop was made for.
    PictureConversion(const Plan& plan, int sourceWidth, int sourceHeight);

    av::Frame convert(const AVFrame* source);

private:
    const Plan& plan_;
    int sourceWidth_;
    int sourceHeight_;
    std::optional<ColourFilters> colourFilters_;
    av::Sws sws_;
};

// The YUV matrix (SWS_CS_*) a source's pictures were made with: its tag, or untagged as players
// assume, BT.709 from 720 stored lines up and BT.601 below.
int sourceColourMatrix(AVColorSpace tag, int storedLines);

} // namespace velmora::encoder
