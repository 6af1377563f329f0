#include "core/encoder_contract.h"
#include "encoder/front_end/front_end.h"

#include <cstdlib>
#include <string_view>
#include <vector>

// velmora1 loads no Qt: the show mode's window is a program of its own, started in its place.
int main(int argc, char** argv) {
    using namespace velmora::encoder;
    const char* showMode = std::getenv(velmora::contract::kShowModeVariable);
    if (showMode != nullptr && *showMode != '\0' && displayAvailable()) {
        return runWindowProgram(argv);
    }
    installLibavLog();
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    return runInTerminal(args);
}
