#pragma once

#include <filesystem>
#include <vector>

namespace velmora::encoder::test {

// A white block with a black edge, as a DVD shows a line of subtitles: where on the track's
// frame and when.
struct DvdCue {
    double start;
    double end;
    int x, y, width, height;
};

// Writes `output` (Matroska): the video of `video`, copied, and a DVD subtitle track of `cues`
// on a `frameWidth` × `frameHeight` frame, marked default when `isDefault`. ffmpeg cannot make
// picture subtitles from text, so libavcodec's DVD subtitle encoder draws them here.
void muxDvdSubtitles(const std::filesystem::path& video, const std::filesystem::path& output,
                     int frameWidth, int frameHeight, const std::vector<DvdCue>& cues,
                     bool isDefault);

} // namespace velmora::encoder::test
