#pragma once

#include "encoder/libav/owners.h"
#include "encoder/setup/plan.h"

#include <memory>
#include <string>

namespace velmora::encoder {

class BitmapSubtitles;

// Burns the plan's subtitles into the coded picture, after scaling and letterboxing, by each
// picture's time: the time of its output slot is the source's time, so frame-rate conversion,
// repeated pictures and a disc cut from the finished stream all stay in step.
class SubtitleBurner {
public:
    // Reads the subtitles whole; throws EncoderError(Usage) naming the file or track and the
    // reason when they cannot be read. `originSeconds` is the input's time that became 0;
    // `sourceWidth` × `sourceHeight` the source picture as stored, which picture subtitles
    // are laid over.
    SubtitleBurner(const Plan& plan, const std::string& inputPath, double originSeconds,
                   int sourceWidth, int sourceHeight);
    ~SubtitleBurner();
    SubtitleBurner(const SubtitleBurner&) = delete;
    SubtitleBurner& operator=(const SubtitleBurner&) = delete;

    // Draws what is shown at `seconds` of the output onto the picture.
    av::Frame burn(av::Frame picture, double seconds);

    // What the note says was burned in: the text's encoding, empty for UTF-8 tracks and pictures.
    const std::string& charset() const { return charset_; }

private:
    std::string charset_;
    double offsetSeconds_ = 0;
    av::FilterGraph graph_;
    AVFilterContext* source_ = nullptr;
    AVFilterContext* sink_ = nullptr;
    std::unique_ptr<BitmapSubtitles> bitmaps_; // a picture track instead of the filter
};

// libass's style for text without styles of its own (SubRip, WebVTT, timed text) on this
// plan's picture, as a force_style list.
std::string plainSubtitleStyle(const Plan& plan);

} // namespace velmora::encoder
