#include "encoder/libav/errors.h"

#include "encoder/errors.h"
#include "encoder/text_format.h"

extern "C" {
#include <libavutil/error.h>
}

namespace velmora::encoder::av {

std::string errorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

void failEncoding(std::string_view what, int code) {
    fail(ExitCode::Encode, format("{}失敗：{}", what, errorText(code)),
         format("{} failed: {}", what, errorText(code)));
}

} // namespace velmora::encoder::av
