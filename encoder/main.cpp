#include "core/encoder_contract.h"
#include "encoder/front_end/front_end.h"

#include <cstdlib>
#include <string_view>
#include <vector>

int main(int argc, char** argv) {
    using namespace velmora::encoder;
    installLibavLog();
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    const char* showMode = std::getenv(velmora::contract::kShowModeVariable);
    if (showMode != nullptr && *showMode != '\0' && displayAvailable()) {
        return runInWindow(args, argc, argv);
    }
    return runInTerminal(args);
}
