#pragma once

#include <string>
#include <string_view>

namespace velmora::encoder::av {

// libav's own text for an error code.
std::string errorText(int code);

// A libav call failed while converting: exit code Encode, naming the step.
[[noreturn]] void failEncoding(std::string_view what, int code);
inline void checkEncoding(int code, std::string_view what) {
    if (code < 0) {
        failEncoding(what, code);
    }
}

} // namespace velmora::encoder::av
