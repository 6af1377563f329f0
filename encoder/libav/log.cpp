#include "encoder/libav/log.h"

extern "C" {
#include <libavutil/log.h>
}

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace velmora::encoder {
namespace {

std::atomic<int> gMuxUnderflows{0};
std::atomic<int> gEncoderUnderflows{0};

void libavLog(void*, int level, const char* format, va_list args) {
    if (level > AV_LOG_WARNING) {
        return;
    }
    char line[512];
    std::vsnprintf(line, sizeof line, format, args);
    // The video encoder's rate control says "rc buffer underflow", the muxer "buffer underflow".
    if (std::strstr(line, "rc buffer underflow") != nullptr) {
        gEncoderUnderflows.fetch_add(1);
    } else if (std::strstr(line, "buffer underflow") != nullptr) {
        gMuxUnderflows.fetch_add(1);
    }
}

} // namespace

void installLibavLog() {
    av_log_set_callback(libavLog);
}

int libavUnderflows() {
    return gMuxUnderflows.load();
}

int encoderUnderflows() {
    return gEncoderUnderflows.load();
}

} // namespace velmora::encoder
