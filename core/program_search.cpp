#include "core/program_search.h"

namespace velmora {

std::optional<std::filesystem::path> findInSearchPath(const std::string& name,
                                                      std::string_view searchPath) {
    std::string_view rest = searchPath;
    while (!rest.empty()) {
        const auto colon = rest.find(':');
        const std::filesystem::path directory(rest.substr(0, colon));
        rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
        std::error_code ignored;
        if (directory.is_absolute() &&
            std::filesystem::is_regular_file(directory / name, ignored)) {
            return directory / name;
        }
    }
    return std::nullopt;
}

} // namespace velmora
