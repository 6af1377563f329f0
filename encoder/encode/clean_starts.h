#pragma once

#include <cstdint>

extern "C" {
#include <libavutil/avutil.h>
}

namespace velmora::encoder {

// Where a Video CD with B-pictures gets GOPs that a disc can begin with. libavcodec's GOPs are
// open: the B-picture decoded right after an I-picture shows a picture of the GOP before. A GOP
// whose I-picture follows a reference picture has none. So every `interval` pictures or soon
// after, the GOP libavcodec is about to start is started `bFrames` pictures early: the reference
// picture before its I-picture is asked to stay a P-picture and the picture after it to be the
// I-picture. No I-picture is added. Asking for the B-picture's place as a P-picture instead would
// meet libavcodec's GOP counter, which codes that P-picture as an I-picture itself where the GOP
// is due, and the I-picture asked for would follow it as a second one. Where the rhythm cannot be
// foreseen (a scene cut broke it and two GOPs have not yet shown the new one), both are forced
// once `slack` more pictures have passed.
class CleanStarts {
public:
    CleanStarts(int interval, int slack, int bFrames)
        : interval_(interval), slack_(slack), bFrames_(bFrames) {}

    // The type to ask libavcodec for at a picture, in display order; NONE leaves it the choice.
    AVPictureType typeFor(std::int64_t picture);
    // An I-picture came out of the encoder, by its place in display order.
    void intraCoded(std::int64_t picture);

private:
    int interval_;
    int slack_;
    int bFrames_;
    std::int64_t lastStart_ = 0; // the latest clean start asked for
    std::int64_t lastIntra_ = -1;
    std::int64_t lastGap_ = 0;
    std::int64_t period_ = 0; // 0: no steady rhythm seen
};

} // namespace velmora::encoder
