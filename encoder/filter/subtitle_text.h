#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmora::encoder {

// A subtitle file's text as libass is given it: UTF-8 without a byte-order mark, LF lines.
struct SubtitleText {
    std::string utf8;
    std::string charset;   // what the file was written in: "UTF-8", "UTF-16LE", "Big5", "GB18030"
    std::string extension; // lower case, without the dot: srt, ass, ssa, vtt
};

// Reads a subtitle file whatever its encoding and checks its cues; throws EncoderError(Usage)
// naming the file, the line where there is one, and the reason.
SubtitleText readSubtitleFile(const std::string& path);

// The same on bytes already read; `name` only appears in messages.
SubtitleText decodeSubtitleText(std::string_view bytes, std::string_view extension,
                                std::string_view name);

// An encoding as iconv and the user name it: "CP950" shown as "Big5".
struct TextEncoding {
    std::string iconv;
    std::string shown;
};

// The encoding of a text track's cues, run together: UTF-8 when they are, else the encoding
// a file of them would be read in; none when it cannot be told or does not read them whole.
std::optional<TextEncoding> trackTextEncoding(std::string_view bytes);

} // namespace velmora::encoder
