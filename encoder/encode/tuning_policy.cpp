#include "encoder/encode/tuning_policy.h"

extern "C" {
#include <libavutil/avutil.h>
}

#include <algorithm>
#include <cmath>

namespace velmora::encoder {
namespace {

// The rate control's least multiplier at each step of the floor: docs/video-cd-encoding.md,
// "Quantiser floor".
constexpr int kUsualLambda = 2 * FF_QP2LAMBDA; // scale 2: libavcodec's own floor
constexpr int kFinestLambda = FF_QP2LAMBDA;
constexpr int kHalfLambda = FF_QP2LAMBDA / 2;
// A multiplier that libavcodec quantises at scale 2 (from 177 on), with a margin for rounding.
constexpr int kScaleTwoLambda = 190;

int lambdaOf(FloorStep step) {
    switch (step) {
    case FloorStep::Usual:
        return kUsualLambda;
    case FloorStep::Finest:
        return kFinestLambda;
    case FloorStep::HalfLambda:
        return kHalfLambda;
    }
    return kUsualLambda;
}

} // namespace

TuningAnswer tuningFor(const TuningFacts& facts, float intraQuantFactor) {
    const bool scaleOne = facts.floor != FloorStep::Usual;
    // docs/video-cd-encoding.md, "New detail": libavcodec's floor until the detail is coded.
    const FloorStep step = facts.newDetailWaiting ? FloorStep::Usual : facts.floor;
    TuningAnswer answer;
    answer.leastLambda = std::max(lambdaOf(step), facts.bPictureLambda);
    // docs/video-cd-encoding.md, "Intra guard": an I-picture takes the P-pictures' multiplier
    // times |i_quant_factor| plus the offset, and its floor likewise; enough to keep scale 2.
    if (step != FloorStep::Usual && facts.intraGuardHolding) {
        answer.intraOffset = kScaleTwoLambda - std::abs(intraQuantFactor) * lambdaOf(step);
    }
    answer.checkNewDetail = scaleOne && !facts.newDetailWaiting;
    answer.checkIntraClipping = scaleOne;
    return answer;
}

bool codesNewDetail(std::int64_t from, std::int64_t coded, char type) {
    return coded >= from && type != 'B';
}

} // namespace velmora::encoder
