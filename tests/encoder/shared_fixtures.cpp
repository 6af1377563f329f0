#include "tests/encoder/shared_fixtures.h"

#include "tests/support/files.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace velmora::encoder::test {

namespace fs = std::filesystem;

SharedFixtures::SharedFixtures(const std::string& name) {
    const char* shared = std::getenv("VELMORA_FIXTURES_DIR");
    if (shared == nullptr || *shared == '\0') {
        path_ = velmora::test::makeTempFolder("velmora-" + name);
        return;
    }
    private_ = false;
    path_ = fs::path(shared) / name;
    make_ = std::getenv("VELMORA_FIXTURES_MAKE") != nullptr;
    if (make_) {
        fs::remove_all(path_); // whatever an earlier run left, made by older definitions
        fs::create_directories(path_);
    }
}

SharedFixtures::~SharedFixtures() {
    if (private_) {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
}

namespace {

// The entry ctest's fixture setup runs: the program's environments make everything first.
TEST(Fixtures, AreMade) {
    SUCCEED();
}

} // namespace
} // namespace velmora::encoder::test
