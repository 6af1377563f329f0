#include "encoder/encode/b_picture_floor.h"

namespace velmora::encoder {

void BPictureFloor::coded(char type, std::int64_t displayed, int lambda) {
    if (type == 'B') {
        if (pendingB_ > 0) {
            --pendingB_;
        }
        return;
    }
    // The pictures shown between two references are the B-pictures coded after the second.
    pendingB_ = lastReference_ < 0 ? 0 : displayed - lastReference_ - 1;
    lastReference_ = displayed;
    referenceLambda_ = lambda;
}

} // namespace velmora::encoder
