#pragma once

#include <filesystem>
#include <string>

namespace velmora::test {

// The whole file, byte for byte; empty when it cannot be read.
std::string readFile(const std::filesystem::path& path);

// A new private folder in the system's temporary folder, its name starting with `prefix`.
std::filesystem::path makeTempFolder(const std::string& prefix);

// A private folder, removed with everything in it when the object goes.
class TempDir {
public:
    explicit TempDir(const std::string& prefix = "velmora-test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace velmora::test
