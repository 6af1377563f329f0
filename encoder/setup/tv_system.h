#pragma once

#include <optional>
#include <string_view>

namespace velmora::encoder {

// The television system a Video CD is made for: its picture height and frame rate.
enum class TvSystem { Pal, Ntsc };

// A TV system's Video CD picture: its size and its video frame rate (film on NTSC keeps
// 24000/1001).
struct VideoCdPicture {
    int width;
    int height;
    int rateNum;
    int rateDen;
};
inline constexpr VideoCdPicture kPalPicture{352, 288, 25, 1};
inline constexpr VideoCdPicture kNtscPicture{352, 240, 30000, 1001};

constexpr const VideoCdPicture& videoCdPicture(TvSystem system) {
    return system == TvSystem::Pal ? kPalPicture : kNtscPicture;
}

// The names the command line (--tv=) and the parameter file (tv_system) accept.
inline constexpr std::string_view kTvSystemNames = "pal, ntsc";

inline std::optional<TvSystem> tvSystemNamed(std::string_view name) {
    if (name == "pal") {
        return TvSystem::Pal;
    }
    if (name == "ntsc") {
        return TvSystem::Ntsc;
    }
    return std::nullopt;
}

} // namespace velmora::encoder
