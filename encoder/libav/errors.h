#pragma once

#include "encoder/message.h"

#include <string>

namespace velmora::encoder::av {

// libav's own English text for an error code.
std::string errorText(int code);

// What an error code (libav's, or AVERROR of an errno) means, in our own words in each
// language; codes outside our table keep libav's text in English and their number in Chinese.
Message errorMessage(int code);

// A libav call failed while converting: exit code Encode, naming the step.
[[noreturn]] void failEncoding(const Message& step, int code);
inline void checkEncoding(int code, const Message& step) {
    if (code < 0) {
        failEncoding(step, code);
    }
}

} // namespace velmora::encoder::av
