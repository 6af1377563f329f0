#pragma once

namespace velmora::encoder {

// How fine the rate control may quantise, chosen GOP by GOP: finer after a GOP that stuffed,
// coarser after one that stuffed nothing and needed more than scale 1, or at once when a GOP's P-
// and B-pictures overspend. docs/video-cd-encoding.md, "Quantiser floor".
enum class FloorStep {
    Usual,      // scale 2, libavcodec's own
    Finest,     // scale 1
    HalfLambda, // scale 1 with half its Lagrange multiplier: trellis quantisation then keeps
                // coefficients whose bits would otherwise only be stuffed
};

class QuantiserFloor {
public:
    // bytesPerPicture: the picture's share of the rate. finest: the lowest step to go to.
    QuantiserFloor(double bytesPerPicture, FloorStep finest)
        : bytesPerPicture_(bytesPerPicture), finest_(finest) {}

    // One coded picture, in coding order: its type (an I-picture starts a GOP), its quantiser
    // scale, its size and the stuffing in it. Returns the step for the pictures still to be coded.
    FloorStep picture(char type, double quantiser, int bytes, int stuffingBytes);
    FloorStep step() const { return step_; }

private:
    void startGop();

    double bytesPerPicture_;
    FloorStep finest_;
    FloorStep step_ = FloorStep::Usual;
    double quantiserSum_ = 0; // of the reference pictures
    int references_ = 0;
    long long bytes_ = 0;
    long long stuffingBytes_ = 0;
    double overspend_ = 0; // P- and B-pictures' bytes beyond their share, in this GOP
};

// The stuffing libavcodec appended to a picture to keep the minimum rate: the zero bytes at its
// end (a picture's last code, end of block, holds a one bit, so coded data never ends in a
// zero byte).
int trailingStuffing(const unsigned char* data, int size);

} // namespace velmora::encoder
