#pragma once

#include <cstdint>
#include <vector>

namespace velmora::encoder {

// Which kind of picture libavcodec's MPEG-1 encoder will code in the next call, from what has
// been sent and what has come out. Each picture sent codes at most one: a reference picture
// once it arrives, then, one call each, the B-pictures before it. So a picture sent but not
// yet coded that lies before the latest coded one in display order is a B-picture, and it is
// coded next. Asking the encoder for each picture's error makes it rebuild B-pictures, which
// nothing refers to, at about 6 % of a Video CD's instructions; the error is only read off
// reference pictures (docs/video-cd-encoding.md, "What measuring costs").
class CodingOrder {
public:
    // A picture, by its place in display order, handed to the encoder.
    void sent(std::int64_t picture);
    // A picture came out of the encoder.
    void coded(std::int64_t picture);
    // Whether the next picture coded is a B-picture.
    bool bPictureNext() const;

private:
    std::vector<std::int64_t> waiting_; // sent, not yet coded: B-pictures and the next reference
    std::int64_t latestCoded_ = -1;
};

} // namespace velmora::encoder
