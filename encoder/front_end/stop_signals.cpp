#include "encoder/front_end/front_end.h"
#include "encoder/mux/output_file.h"

#include <csignal>
#include <unistd.h>

namespace velmora::encoder {
namespace {

CancelToken* gStopToken = nullptr;
volatile std::sig_atomic_t gStopCount = 0;

void onStopSignal(int) {
    gStopCount = gStopCount + 1;
    if (gStopToken != nullptr) {
        gStopToken->cancel();
    }
    if (gStopCount > 1) {
        removeTemporaryOnSignal();
        _exit(static_cast<int>(ExitCode::Cancelled));
    }
}

} // namespace

void installStopSignals(CancelToken& token) {
    gStopToken = &token;
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr); // the terminal was closed
    // A size limit must come back as a write error, not end the process with a partial file.
    std::signal(SIGXFSZ, SIG_IGN);
}

bool stopSignalReceived() {
    return gStopCount > 0;
}

} // namespace velmora::encoder
