#pragma once

#include <cstdint>

namespace velmora::encoder {

// B-pictures are coded no finer than the reference picture coded just before them: nothing is
// predicted from a B-picture, and a rate control that has bits to spare at the Video CD's fixed
// rate would otherwise hand them to the B-pictures. docs/video-cd-encoding.md, "No finer than
// their reference".
class BPictureFloor {
public:
    // One coded picture, in coding order: its type, its place in display order and its
    // multiplier (lambda).
    void coded(char type, std::int64_t displayed, int lambda);
    // The least multiplier of the picture coded next: the reference's while B-pictures shown
    // before it are still to be coded, 0 otherwise.
    int leastLambda() const { return pendingB_ > 0 ? referenceLambda_ : 0; }

private:
    std::int64_t lastReference_ = -1;
    std::int64_t pendingB_ = 0;
    int referenceLambda_ = 0;
};

} // namespace velmora::encoder
