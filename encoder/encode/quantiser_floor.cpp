#include "encoder/encode/quantiser_floor.h"

namespace velmora::encoder {
namespace {

// A GOP "stuffed" when this share of its bytes was stuffing, and "stuffed nothing" below the
// second share (a few zero bytes end coded data by chance).
constexpr double kStuffed = 0.05;
constexpr double kNoStuffing = 0.01;
// Above this mean scale a GOP at scale 1 was not easy any more.
constexpr double kNeededMore = 1.5;
// So many pictures' shares spent beyond their own by the P- and B-pictures of a GOP below the
// usual step is more than easy content takes (a screen capture's new pages: up to 1.4).
constexpr double kOverspent = 2.25;

FloorStep coarser(FloorStep step) {
    return step == FloorStep::HalfLambda ? FloorStep::Finest : FloorStep::Usual;
}

FloorStep finer(FloorStep step) {
    return step == FloorStep::Usual ? FloorStep::Finest : FloorStep::HalfLambda;
}

} // namespace

FloorStep QuantiserFloor::picture(char type, double quantiser, int bytes, int stuffingBytes) {
    const bool intra = type == 'I';
    if (intra && references_ > 0 && bytes_ > 0) {
        const double stuffing = static_cast<double>(stuffingBytes_) / static_cast<double>(bytes_);
        const double mean = quantiserSum_ / references_;
        if (step_ != finest_ && stuffing >= kStuffed) {
            step_ = finer(step_);
        } else if (step_ != FloorStep::Usual && stuffing < kNoStuffing && mean > kNeededMore) {
            step_ = coarser(step_);
        }
        startGop();
    }
    if (!intra && step_ != FloorStep::Usual) {
        overspend_ += bytes - bytesPerPicture_;
        if (overspend_ > kOverspent * bytesPerPicture_) {
            // Only what the pictures at the coarser step show may open the finer one again.
            step_ = coarser(step_);
            startGop();
            return step_;
        }
    }
    // A B-picture's scale follows the reference before it (the B-picture floor) and tells
    // nothing of its own about how hard the GOP was.
    if (type != 'B') {
        quantiserSum_ += quantiser;
        ++references_;
    }
    bytes_ += bytes;
    stuffingBytes_ += stuffingBytes;
    return step_;
}

void QuantiserFloor::startGop() {
    quantiserSum_ = 0;
    references_ = 0;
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
