#pragma once

#include <gtest/gtest.h>
#include <string>

namespace velmora::test {

// Names each row of a table of cases after its `name`, so that every row is a test of its own
// that `ctest -R` can run alone.
struct RowName {
    template <typename Row>
    std::string operator()(const testing::TestParamInfo<Row>& info) const {
        return info.param.name;
    }
};

} // namespace velmora::test
