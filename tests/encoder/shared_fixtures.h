#pragma once

#include <filesystem>
#include <string>

namespace velmora::encoder::test {

// Where a test program's media fixtures live. Under ctest one setup entry makes them
// (VELMORA_FIXTURES_MAKE set) below VELMORA_FIXTURES_DIR and every row of the tables, an entry
// of its own, reuses them; a program run by hand makes its own in a private folder and
// removes it at the end.
class SharedFixtures {
public:
    explicit SharedFixtures(const std::string& name);
    ~SharedFixtures();
    SharedFixtures(const SharedFixtures&) = delete;
    SharedFixtures& operator=(const SharedFixtures&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Whether this program makes the fixtures, or finds them made.
    bool toMake() const { return make_; }

private:
    std::filesystem::path path_;
    bool private_ = true;
    bool make_ = true;
};

} // namespace velmora::encoder::test
