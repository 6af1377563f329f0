#pragma once

#include <sstream>
#include <string>
#include <string_view>

namespace velmora::encoder {

// A small stand-in for std::format (not in this toolchain's library): each "{}" takes the
// next argument, written as operator<< writes it.
template <typename... Args>
std::string format(std::string_view pattern, const Args&... args) {
    std::ostringstream out;
    auto next = [&](const auto& arg) {
        const auto slot = pattern.find("{}");
        if (slot == std::string_view::npos) {
            return;
        }
        out << pattern.substr(0, slot) << arg;
        pattern.remove_prefix(slot + 2);
    };
    (next(args), ...);
    out << pattern;
    return out.str();
}

// The one time format: "1:02:05" or "02:05", "--:--" when unknown; with tenths "02:05.3", to
// place a spot in a file.
std::string clockText(double seconds, bool tenths = false);

} // namespace velmora::encoder
