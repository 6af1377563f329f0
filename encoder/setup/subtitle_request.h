#pragma once

#include <string>
#include <string_view>

namespace velmora::encoder {

// Which subtitles the user asked to burn into the picture, before the input is known.
struct SubtitleRequest {
    enum class Kind { Automatic, None, Track, File };
    Kind kind = Kind::Automatic;
    int track = 0;    // Track: the input's subtitle track, counted from 1
    std::string file; // File: a path as given

    friend bool operator==(const SubtitleRequest&, const SubtitleRequest&) = default;
};

// A value of --subtitles= or of the parameter file's `subtitles`: a whole number names a track,
// anything else a file (./3 is the file named 3). `none` asks for none only where allowed.
SubtitleRequest parseSubtitleRequest(std::string_view value, bool noneAllowed);

} // namespace velmora::encoder
