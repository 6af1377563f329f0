#include "platform/integer_text.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace velmora {
namespace {

std::string_view trimBlanks(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

template <typename T>
std::optional<T> parseExchangeInteger(std::string_view text, bool minusAllowed) {
    text = trimBlanks(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || (minusAllowed && text.front() == '-'))) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    std::uint64_t magnitude = 0;
    for (char c : text) {
        magnitude = magnitude * 10 + static_cast<std::uint64_t>(c - '0');
        if (magnitude > std::uint64_t{1} << 32) {
            return std::nullopt;
        }
    }
    const std::int64_t value =
        negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
    if (value < std::numeric_limits<T>::min() || value > std::numeric_limits<T>::max()) {
        return std::nullopt;
    }
    return static_cast<T>(value);
}

} // namespace

std::optional<std::int32_t> parseSigned32(std::string_view text) {
    return parseExchangeInteger<std::int32_t>(text, true);
}

std::optional<std::uint32_t> parseUnsigned32(std::string_view text) {
    return parseExchangeInteger<std::uint32_t>(text, false);
}

} // namespace velmora
