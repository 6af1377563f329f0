#include "encoder/front_end/front_end.h"
#include "encoder/front_end/progress_window.h"

#include <string_view>
#include <vector>

// velmora1-window: velmora1 with its progress window, which velmora1 runs in its place in the
// show mode. Without a display it is velmora1 on the terminal.
int main(int argc, char** argv) {
    using namespace velmora::encoder;
    installLibavLog();
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    if (displayAvailable()) {
        return runInWindow(args, argc, argv);
    }
    return runInTerminal(args);
}
