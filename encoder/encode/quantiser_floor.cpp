#include "encoder/encode/quantiser_floor.h"

namespace velmora::encoder {
namespace {

// A GOP "stuffed" when this share of its bytes was stuffing, and "stuffed nothing" below the
// second share (a few zero bytes end coded data by chance).
constexpr double kStuffed = 0.05;
constexpr double kNoStuffing = 0.01;
// Above this mean scale a GOP at the finest floor was not easy any more.
constexpr double kNeededMore = 1.5;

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
        quantiserSum_ = 0;
        pictures_ = 0;
        bytes_ = 0;
        stuffingBytes_ = 0;
    }
    quantiserSum_ += quantiser;
    ++pictures_;
    bytes_ += bytes;
    stuffingBytes_ += stuffingBytes;
    return floor_;
}

int trailingStuffing(const unsigned char* data, int size) {
    int zeros = 0;
    while (zeros < size && data[size - 1 - zeros] == 0) {
        ++zeros;
    }
    return zeros;
}

} // namespace velmora::encoder
