#pragma once

#include <string>

namespace velmora::encoder {

// Every text for the user travels as this pair: Traditional Chinese for the window and the
// terminal's first line, English for the terminal's second.
struct Message {
    std::string chinese;
    std::string english;
};

} // namespace velmora::encoder
