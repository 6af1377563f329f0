#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace velmora {

// Integer reading of the data exchange: blanks around, an optional sign (minus only when
// signed), decimal digits, within 32 bits.
std::optional<std::int32_t> parseSigned32(std::string_view text);
std::optional<std::uint32_t> parseUnsigned32(std::string_view text);

} // namespace velmora
