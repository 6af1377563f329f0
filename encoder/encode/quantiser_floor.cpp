#include "encoder/encode/quantiser_floor.h"

namespace velmora::encoder {
namespace {

// A GOP "stuffed" when this share of its bytes was stuffing, and "stuffed nothing" below the
// second share (a few zero bytes end coded data by chance).
constexpr double kStuffed = 0.05;
constexpr double kNoStuffing = 0.01;
// Above this mean scale a GOP at the finest floor was not easy any more.
constexpr double kNeededMore = 1.5;
// So many pictures' shares spent beyond their own by the P- and B-pictures of a GOP at the finest
// scale is more than easy content takes (a screen capture's new pages: up to 1.4).
constexpr double kOverspent = 2.25;

} // namespace

int QuantiserFloor::picture(bool intra, double quantiser, int bytes, int stuffingBytes) {
    if (intra && pictures_ > 0 && bytes_ > 0) {
        const double stuffing = static_cast<double>(stuffingBytes_) / static_cast<double>(bytes_);
        const double mean = quantiserSum_ / pictures_;
        if (floor_ == kUsual && stuffing >= kStuffed) {
            floor_ = kFinest;
        } else if (floor_ == kFinest && stuffing < kNoStuffing && mean > kNeededMore) {
            floor_ = kUsual;
        }
        startGop();
    }
    if (!intra && floor_ == kFinest) {
        overspend_ += bytes - bytesPerPicture_;
        if (overspend_ > kOverspent * bytesPerPicture_) {
            // Only what the pictures at the usual floor show may open scale 1 again.
            floor_ = kUsual;
            startGop();
            return floor_;
        }
    }
    quantiserSum_ += quantiser;
    ++pictures_;
    bytes_ += bytes;
    stuffingBytes_ += stuffingBytes;
    return floor_;
}

void QuantiserFloor::startGop() {
    quantiserSum_ = 0;
    pictures_ = 0;
    bytes_ = 0;
    stuffingBytes_ = 0;
    overspend_ = 0;
}

int trailingStuffing(const unsigned char* data, int size) {
    int zeros = 0;
    while (zeros < size && data[size - 1 - zeros] == 0) {
        ++zeros;
    }
    return zeros;
}

} // namespace velmora::encoder
