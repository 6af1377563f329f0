#pragma once

#include <cstdint>

extern "C" {
#include <libavutil/avutil.h>
}

namespace velmora::encoder {

// Where a Video CD with B-pictures gets GOPs that a disc can begin with. libavcodec's GOPs are
// open: the B-picture decoded right after an I-picture shows a picture of the GOP before. A GOP
// whose I-picture follows a reference picture has none. So every `interval` pictures or soon
// after, the picture before the I-picture libavcodec is about to code is asked to be a
// P-picture: one B-picture fewer, and no extra I-picture, as that I-picture comes where
// libavcodec puts I-pictures anyway. Where libavcodec's GOP counter (`gopSize`) is already due at
// that picture, it would code the P-picture asked for as the I-picture itself, and the one asked
// for would follow as a second; there the GOP is asked to start `bFrames` pictures early, right
// after the reference picture before. Where the rhythm cannot be foreseen (a scene cut broke it
// and two GOPs have not yet shown the new one), both are forced once three GOPs more have passed.
class CleanStarts {
public:
    CleanStarts(int interval, int gopSize, int bFrames)
        : interval_(interval), gopSize_(gopSize), bFrames_(bFrames) {}

    // The type to ask libavcodec for at a picture, in display order; NONE leaves it the choice.
    AVPictureType typeFor(std::int64_t picture);
    // An I-picture came out of the encoder, by its place in display order.
    void intraCoded(std::int64_t picture);

private:
    int interval_;
    int gopSize_;
    int bFrames_;
    std::int64_t lastStart_ = 0; // the latest clean start asked for
    std::int64_t lastIntra_ = -1;
    std::int64_t lastGap_ = 0;
    std::int64_t period_ = 0; // 0: no steady rhythm seen
};

} // namespace velmora::encoder
