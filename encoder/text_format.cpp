#include "encoder/text_format.h"

#include <cmath>
#include <cstdio>

namespace velmora::encoder {

std::string clockText(double seconds, bool tenths) {
    if (!std::isfinite(seconds) || seconds < 0) {
        return "--:--";
    }
    const long long units = std::llround(seconds * (tenths ? 10 : 1));
    const long long whole = tenths ? units / 10 : units;
    char text[48];
    int length = 0;
    if (whole >= 3600) {
        length = std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600,
                               whole / 60 % 60, whole % 60);
    } else {
        length = std::snprintf(text, sizeof text, "%02lld:%02lld", whole / 60, whole % 60);
    }
    if (tenths && length > 0) {
        std::snprintf(text + length, sizeof text - static_cast<std::size_t>(length), ".%lld",
                      units % 10);
    }
    return text;
}

} // namespace velmora::encoder
