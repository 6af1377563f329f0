#pragma once

#include <optional>
#include <string_view>

namespace velmora::encoder {

// The television system a Video CD is made for: its picture height and frame rate.
enum class TvSystem { Pal, Ntsc };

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
