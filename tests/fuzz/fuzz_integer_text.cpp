// Differential check of the exchange's integer reading against a plain reference reader,
// and the promise that what writing shows reads back as the same number.
#include "platform/integer_text.h"
#include "tests/support/fuzz_require.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace {

template <typename T>
std::optional<T> reference(std::string_view text, bool minusAllowed) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || (minusAllowed && text[0] == '-'))) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    while (text.size() > 1 && text[0] == '0') {
        text.remove_prefix(1);
    }
    if (text.size() > 10) {
        return std::nullopt;
    }
    const long long magnitude = std::stoll(std::string(text));
    const long long value = negative ? -magnitude : magnitude;
    if (value < static_cast<long long>(std::numeric_limits<T>::min()) ||
        value > static_cast<long long>(std::numeric_limits<T>::max())) {
        return std::nullopt;
    }
    return static_cast<T>(value);
}

template <typename T, typename Parse>
void check(std::string_view text, bool minusAllowed, Parse parse) {
    const std::optional<T> parsed = parse(text);
    velmora::test::require(parsed == reference<T>(text, minusAllowed));
    velmora::test::require(!parsed || parse(std::to_string(*parsed)) == parsed);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    check<std::int32_t>(text, true, velmora::parseSigned32);
    check<std::uint32_t>(text, false, velmora::parseUnsigned32);
    return 0;
}
