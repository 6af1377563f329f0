// Property: any argument survives quoting and splitting unchanged, and splitting any text
// neither crashes nor invents arguments out of blanks.
#include "core/command_line.h"
#include "tests/support/fuzz_require.h"

#include <cstdint>
#include <string>

using velmora::test::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    for (const auto& argument : velmora::splitCommandLine(text)) {
        require(!argument.empty() || text.find('"') != std::string::npos);
    }

    // Split the input into three arguments at NUL bytes, which cannot occur in a path.
    std::vector<std::string> original(3);
    std::size_t field = 0;
    for (char c : text) {
        if (c == '\0') {
            field = (field + 1) % original.size();
        } else {
            original[field] += c;
        }
    }
    std::string line = "velmora1";
    for (const auto& argument : original) {
        line += ' ';
        line += velmora::quoteArgument(argument);
    }
    const auto split = velmora::splitCommandLine(line);
    require(split.size() == original.size() + 1);
    for (std::size_t i = 0; i < original.size(); ++i) {
        require(split[i + 1] == original[i]);
    }
    return 0;
}
