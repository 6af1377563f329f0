#pragma once

#include "encoder/demux/input_info.h"
#include "encoder/message.h"
#include "encoder/setup/subtitle_request.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::encoder {

// The subtitles a run burns into the picture.
struct SubtitleSource {
    enum class Kind { None, Track, File };
    Kind kind = Kind::None;
    SubtitleTrack track; // Track
    int trackNumber = 0; // Track: among the input's subtitle tracks, from 1
    std::string path;    // File
};

struct SubtitleChoice {
    SubtitleSource source;
    std::vector<Message> notes; // what was there and left out
};

// The file extensions a subtitle file beside the input may have, in order of preference.
inline constexpr std::array<std::string_view, 4> kSubtitleExtensions{"srt", "ass", "ssa", "vtt"};

// Resolves a request against the input: a forced or default track, else a file named after the
// input beside it. Throws EncoderError(Usage) for a track the input does not have or a file
// that is not there.
SubtitleChoice chooseSubtitles(const SubtitleRequest& request, const std::string& inputPath,
                               const std::vector<SubtitleTrack>& tracks);

// "the input's subtitle track 2 (subrip, chi)" / "film.zh-TW.srt", with the text's legacy
// encoding where there is one; `charset` may be empty.
Message describeSubtitles(const SubtitleSource& source, const std::string& charset);

} // namespace velmora::encoder
