/*
 * Converts text with std::from_chars, which stops at the first non-digit, so "12x" is caught by
 * comparing `ptr` with the end.
 */
#include "encoder/setup/exact_integer.h"

#include <charconv>

namespace velmora::encoder {

std::optional<int> parseExactInteger(std::string_view text) {
    int value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc{} || ptr != end) {
        return std::nullopt;
    }
    return value;
}

} // namespace velmora::encoder
