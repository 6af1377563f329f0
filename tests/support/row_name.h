#pragma once

#include <cctype>
#include <gtest/gtest.h>
#include <ostream>
#include <string>

namespace velmora::test {

// Names each row of a table of cases after its `name`, so that every row is a test of its own
// that `ctest -R` can run alone. A name written as words ("video CD, level 2") becomes one
// word ("VideoCDLevel2"), as test names allow only letters, digits and underscores.
struct RowName {
    template <typename Row>
    std::string operator()(const testing::TestParamInfo<Row>& info) const {
        return identifier(info.param.name);
    }

    static std::string identifier(const std::string& words) {
        std::string name;
        bool wordStart = true;
        for (const char c : words) {
            const auto u = static_cast<unsigned char>(c);
            if (std::isalnum(u) == 0 || u >= 0x80) {
                wordStart = true;
                continue;
            }
            name += wordStart ? static_cast<char>(std::toupper(u)) : c;
            wordStart = false;
        }
        return name;
    }
};

// Prints a row as its name, where GoogleTest would dump its bytes, padding and all. A test file
// takes it in with `using test::PrintTo;` beside its rows.
template <typename Row>
requires requires(const Row& row) {
    row.name;
}
void PrintTo(const Row& row, std::ostream* out) {
    *out << row.name;
}

} // namespace velmora::test
