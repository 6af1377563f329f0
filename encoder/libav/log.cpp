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

std::atomic<int> gUnderflows{0};

void libavLog(void*, int level, const char* format, va_list args) {
    if (level > AV_LOG_WARNING) {
        return;
    }
    char line[512];
    std::vsnprintf(line, sizeof line, format, args);
    if (std::strstr(line, "buffer underflow") != nullptr) {
        gUnderflows.fetch_add(1);
    }
}

} // namespace

void installLibavLog() {
    av_log_set_callback(libavLog);
}

int libavUnderflows() {
    return gUnderflows.load();
}

} // namespace velmora::encoder
