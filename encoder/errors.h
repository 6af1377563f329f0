#pragma once

#include "encoder/message.h"

#include <stdexcept>
#include <string>
#include <string_view>

namespace velmora::encoder {

// The process exit codes; users and their scripts read them, so their values never change.
enum class ExitCode : int {
    Ok = 0,
    Usage = 1,     // bad option, value, combination or parameter file
    Input = 2,     // input cannot be opened, read or decoded
    Output = 3,    // output cannot be written, exists, or is the input
    Encode = 4,    // the libraries failed while encoding or muxing, or the window cannot start
    Cancelled = 5, // Cancel, SIGINT, SIGTERM, SIGHUP, or a replacement the user declined
};

struct ExitCodeInfo {
    ExitCode code;
    std::string_view chinese;
    std::string_view english;
};

// The exit codes as the usage text lists them.
inline constexpr ExitCodeInfo kExitCodes[] = {
    {ExitCode::Ok, "完成", "done"},
    {ExitCode::Usage, "命令列或參數檔錯誤", "bad command line or parameter file"},
    {ExitCode::Input, "無法讀取或解碼輸入檔", "input cannot be read or decoded"},
    {ExitCode::Output, "無法寫入輸出檔", "output cannot be written"},
    {ExitCode::Encode, "編碼失敗", "encoding failed"},
    {ExitCode::Cancelled, "已取消", "cancelled"},
};

// The one error type of the encoder: a message for the user in Traditional Chinese, an
// optional English line for the terminal, and the exit code.
class EncoderError : public std::runtime_error {
public:
    EncoderError(ExitCode code, std::string chinese, std::string english = {})
        : std::runtime_error(chinese), code_(code), chinese_(std::move(chinese)),
          english_(std::move(english)) {}
    EncoderError(ExitCode code, Message message)
        : EncoderError(code, std::move(message.chinese), std::move(message.english)) {}

    ExitCode code() const { return code_; }
    const std::string& chinese() const { return chinese_; }
    const std::string& english() const { return english_; }

private:
    ExitCode code_;
    std::string chinese_;
    std::string english_;
};

[[noreturn]] inline void fail(ExitCode code, std::string chinese, std::string english = {}) {
    throw EncoderError(code, std::move(chinese), std::move(english));
}
[[noreturn]] inline void fail(ExitCode code, Message message) {
    throw EncoderError(code, std::move(message));
}

// The messages more than one stage gives.
Message cancelledMessage();
Message outputNotReplacedMessage(const std::string& outputPath);
// The user declined to replace an existing output: a cancellation, not an error.
Message outputKeptMessage(const std::string& outputPath);
[[noreturn]] void failCancelled();

} // namespace velmora::encoder
