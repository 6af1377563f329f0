#pragma once

#include <optional>
#include <string_view>

namespace velmora::encoder {

// The whole text as a decimal integer (an optional minus sign, no spaces), or nullopt.
std::optional<int> parseInteger(std::string_view text);

} // namespace velmora::encoder
