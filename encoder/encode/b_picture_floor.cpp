/*
 * Remembers the multiplier of the latest non-B picture for leastLambda().
 */
#include "encoder/encode/b_picture_floor.h"

namespace velmora::encoder {

void BPictureFloor::coded(char type, int lambda) {
    if (type != 'B') {
        referenceLambda_ = lambda;
    }
}

} // namespace velmora::encoder
