#include "encoder/libav/errors.h"

#include "encoder/errors.h"
#include "encoder/text_format.h"

extern "C" {
#include <libavutil/error.h>
}

#include <cerrno>
#include <string_view>

namespace velmora::encoder::av {
namespace {

struct ErrorWords {
    int code;
    std::string_view chinese;
    std::string_view english;
};

// The causes a user meets, in words that say what happened.
const ErrorWords kErrorWords[] = {
    {AVERROR(ENOENT), "檔案或資料夾不存在", "no such file or folder"},
    {AVERROR(EACCES), "沒有權限", "permission denied"},
    {AVERROR(EPERM), "沒有權限", "permission denied"},
    {AVERROR(EISDIR), "這是資料夾，不是檔案", "it is a folder, not a file"},
    {AVERROR(ENOTDIR), "路徑中有一段不是資料夾", "a part of the path is not a folder"},
    {AVERROR(ENAMETOOLONG), "檔名太長", "the file name is too long"},
    {AVERROR(ENOSPC), "磁碟已滿", "the disk is full"},
    {AVERROR(EDQUOT), "超過磁碟配額", "the disk quota is used up"},
    {AVERROR(EFBIG), "檔案超過允許的大小", "the file exceeds the allowed size"},
    {AVERROR(EROFS), "磁碟是唯讀的", "the disk is read-only"},
    {AVERROR(EIO), "裝置讀寫錯誤", "the device reported an input/output error"},
    {AVERROR(ENOMEM), "記憶體不足", "out of memory"},
    {AVERROR(EINVAL), "設定值無效", "an invalid setting"},
    {AVERROR(EEXIST), "檔案已存在", "the file exists"},
    {AVERROR_INVALIDDATA, "資料無效或已損壞", "invalid or damaged data"},
    {AVERROR_EOF, "檔案意外結束", "the file ends unexpectedly"},
    {AVERROR_PATCHWELCOME, "這個 FFmpeg 不支援這項功能", "this FFmpeg does not support it"},
    {AVERROR_DECODER_NOT_FOUND, "找不到解碼器", "no decoder for it"},
    {AVERROR_ENCODER_NOT_FOUND, "找不到編碼器", "no encoder for it"},
    {AVERROR_DEMUXER_NOT_FOUND, "不是可辨識的檔案格式", "not a recognised file format"},
    {AVERROR_MUXER_NOT_FOUND, "找不到輸出格式", "no muxer for the output format"},
    {AVERROR_EXTERNAL, "外部程式庫發生錯誤", "an external library failed"},
    {AVERROR_BUG, "FFmpeg 內部錯誤", "an internal FFmpeg error"},
};

} // namespace

std::string errorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

Message errorMessage(int code) {
    for (const ErrorWords& words : kErrorWords) {
        if (words.code == code) {
            return {std::string(words.chinese), std::string(words.english)};
        }
    }
    return {format("錯誤代碼 {}", code), errorText(code)};
}

void failEncoding(const Message& step, int code) {
    const Message cause = errorMessage(code);
    fail(ExitCode::Encode, format("{}失敗：{}。", step.chinese, cause.chinese),
         format("{} failed: {}.", step.english, cause.english));
}

} // namespace velmora::encoder::av
