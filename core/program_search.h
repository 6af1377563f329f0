#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// A program named without a folder, looked up in a PATH-style list the way both programs start
// others: only absolute entries count, since empty and relative ones mean the current directory.
std::optional<std::filesystem::path> findInSearchPath(const std::string& name,
                                                      std::string_view searchPath);

} // namespace velmora
