#pragma once

#include "encoder/encode/quantiser_floor.h"

#include <cstdint>

namespace velmora::encoder {

// What the Video CD tuning's mechanisms report at one moment.
struct TuningFacts {
    FloorStep floor = FloorStep::Usual; // the quantiser floor's step
    bool intraGuardHolding = false;     // the intra guard keeps I-pictures at scale 2
    bool newDetailWaiting = false;      // new detail was sent, and no reference picture with it
                                        // is coded yet
    int bPictureLambda = 0;             // the B-picture floor's least multiplier, 0 for none
};

// The encoder's settings for the pictures to come, and which detectors the next one goes through.
struct TuningAnswer {
    int leastLambda = 0;   // the rate control's private lmin
    float intraOffset = 0; // i_quant_offset: added to an I-picture's multiplier
    bool checkNewDetail = false;
    bool checkIntraClipping = false;
    bool operator==(const TuningAnswer&) const = default;
};

// Which mechanism wins: new detail waiting keeps libavcodec's floor over the quantiser floor's
// step, the intra guard keeps I-pictures at scale 2 under a finer step, and a B-picture's floor
// is the higher of its own and the step's. Both detectors look for what only scale 1 clips, so
// they run only below the usual step. `intraQuantFactor` is the encoder's i_quant_factor.
TuningAnswer tuningFor(const TuningFacts& facts, float intraQuantFactor);

// Whether coding picture `coded` of `type` codes the new detail first sent in picture `from`: a
// reference picture from it on, as B-pictures predict from the reference pictures either side.
// docs/video-cd-encoding.md, "New detail".
bool codesNewDetail(std::int64_t from, std::int64_t coded, char type);

} // namespace velmora::encoder
