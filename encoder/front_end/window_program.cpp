#include "encoder/front_end/front_end.h"
#include "encoder/libav/errors.h"
#include "encoder/text_format.h"

extern "C" {
#include <libavutil/error.h>
}

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace velmora::encoder {
namespace {

Message windowProgramFailed(const std::string& program, int error) {
    const Message cause = av::errorMessage(AVERROR(error));
    return {format("無法開啟進度視窗：無法執行 {}（{}）。請重新安裝 velmora 套件。", program,
                   cause.chinese),
            format("cannot open the progress window: {} cannot be run ({}); reinstall the "
                   "velmora package.",
                   program, cause.english)};
}

} // namespace

bool displayAvailable() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') {
            return true;
        }
    }
    return false;
}

int runWindowProgram(char** argv) {
    // The program's real file, not argv[0]: found the same way whether started through PATH, a
    // link or a relative path, and never from the current directory.
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    const std::string program =
        error ? std::string(VELMORA_WINDOW_PROGRAM)
              : (self.parent_path() / VELMORA_WINDOW_PROGRAM).lexically_normal().string();
    if (!error) {
        execv(program.c_str(), argv);
    }
    // Started from the converter window, a run on the terminal would go on unseen and could not
    // be cancelled: the show mode fails instead.
    return reportInTerminal(EncoderError(
        ExitCode::Encode, windowProgramFailed(program, error ? error.value() : errno)));
}

} // namespace velmora::encoder
