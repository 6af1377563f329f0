#include "core/encoder_contract.h"

namespace velmora::contract {

std::string deriveOutputPath(std::string_view inputPath) {
    const auto separator = inputPath.find_last_of("/\\");
    const auto nameStart = separator == std::string_view::npos ? 0 : separator + 1;
    const auto dot = inputPath.rfind('.');
    // A dot that begins the name (".clip") marks a hidden file, not an extension.
    if (dot != std::string_view::npos && dot > nameStart) {
        inputPath = inputPath.substr(0, dot);
    }
    std::string output(inputPath);
    output += ".mpg";
    return output;
}

} // namespace velmora::contract
