#pragma once

#include <optional>
#include <string_view>

namespace velmora::encoder {

// The whole text as a decimal int: an optional minus sign, no plus, no blanks; or nullopt. (The
// window reads its fields by rules of its own, in platform/integer_text.h.)
std::optional<int> parseExactInteger(std::string_view text);

} // namespace velmora::encoder
