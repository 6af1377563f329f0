#pragma once

namespace velmora::encoder {

// The finest quantiser scale the rate control may use, chosen GOP by GOP from what the last GOP
// showed. libavcodec stops at 2, and at a fixed rate easy content (screens, titles, still scenes)
// then pads its pictures with stuffing: bits paid for and thrown away. Scale 1 everywhere,
// though, costs hard footage: a few easy pictures at 1 drain the buffer and the pictures after
// them come out coarse. So scale 1 is allowed after a GOP that stuffed, and withdrawn after a
// GOP that stuffed nothing and needed more than the finest scale, or at once when the
// P- and B-pictures of a GOP at scale 1 drain the buffer: where every picture shows twice the
// repeats stuff, and detailed footage between them then takes at scale 1 three times its share.
class QuantiserFloor {
public:
    static constexpr int kUsual = 2;
    static constexpr int kFinest = 1;

    // bytesPerPicture: the picture's share of the rate.
    explicit QuantiserFloor(double bytesPerPicture) : bytesPerPicture_(bytesPerPicture) {}

    // One coded picture, in coding order: whether it is an I-picture (a GOP starts), its
    // quantiser scale, its size and the stuffing in it. Returns the floor for the pictures still
    // to be coded.
    int picture(bool intra, double quantiser, int bytes, int stuffingBytes);
    int floor() const { return floor_; }

private:
    void startGop();

    double bytesPerPicture_;
    int floor_ = kUsual;
    double quantiserSum_ = 0;
    int pictures_ = 0;
    long long bytes_ = 0;
    long long stuffingBytes_ = 0;
    double overspend_ = 0; // P- and B-pictures' bytes beyond their share, in this GOP
};

// The stuffing libavcodec appended to a picture to keep the minimum rate: the zero bytes at its
// end (a picture's last code, end of block, holds a one bit, so coded data never ends in a
// zero byte).
int trailingStuffing(const unsigned char* data, int size);

} // namespace velmora::encoder
