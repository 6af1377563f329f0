#pragma once

#include "encoder/libav/owners.h"
#include "encoder/setup/plan.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace velmora::encoder {

// A picture subtitle as its track gives it: palette-indexed pixels on the track's frame.
struct SubtitleBitmap {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> indices;  // width × height
    std::vector<std::uint32_t> palette; // ARGB, one for each index
};

struct BitmapCue {
    double start = 0; // seconds of the track's clock
    double end = std::numeric_limits<double>::infinity();
    std::vector<SubtitleBitmap> bitmaps; // none: the screen is cleared
};

// Lays a picture subtitle track (DVD, Blu-ray) over the coded picture: each cue scaled from the
// track's frame onto where the source's pixels land, so letterbox and crop move it with them.
class BitmapSubtitles {
public:
    // Decodes the track whole; throws EncoderError(Usage) naming the track when it cannot.
    // `sourceWidth` × `sourceHeight` is the source picture as stored.
    BitmapSubtitles(const Plan& plan, const std::string& inputPath, int sourceWidth,
                    int sourceHeight);
    // Blends what the track shows at `trackSeconds` onto the picture (YUV 4:2:0, the plan's
    // size); calls come in time order.
    void burn(AVFrame& picture, double trackSeconds);

    // Where a rectangle of the track's frame lands on the coded picture.
    Rect place(const Rect& onTrack) const;

private:
    struct Patch {
        Rect at; // on the coded picture, at even x and y
        std::vector<std::uint8_t> y, u, v, alpha, chromaAlpha;
    };
    void settle(std::vector<BitmapCue> cues);
    void prepare(const BitmapCue& cue);

    Plan plan_;
    double scaleX_ = 1; // track frame → source picture as shown
    double scaleY_ = 1;
    std::vector<BitmapCue> cues_;
    std::size_t next_ = 0;                // the first cue not yet started
    std::optional<std::size_t> prepared_; // the cue `patches_` draws, once one has been shown
    std::vector<Patch> patches_;
};

} // namespace velmora::encoder
