#pragma once

namespace velmora::encoder {

// B-pictures are coded no finer than the reference picture coded just before them: nothing is
// predicted from a B-picture, and a rate control that has bits to spare at the Video CD's fixed
// rate would otherwise hand them to the B-pictures. docs/video-cd-encoding.md, "No finer than
// their reference".
class BPictureFloor {
public:
    // One coded picture, in coding order: its type and its multiplier (lambda).
    void coded(char type, int lambda);
    // The least multiplier of the picture coded next, given whether it is a B-picture (the
    // coding order tells): the reference's for a B-picture, 0 otherwise.
    int leastLambda(bool bPictureNext) const { return bPictureNext ? referenceLambda_ : 0; }

private:
    int referenceLambda_ = 0;
};

} // namespace velmora::encoder
