/*
 * Turns the bytes of a subtitle file into UTF-8 text with LF line ends, and refuses what it cannot
 * use with a message in Chinese and English. readSubtitleFile checks the extension, reads the
 * bytes up to a size limit and hands them to decodeSubtitleText, which settles the encoding,
 * converts with iconv, normalises line ends and then checks the cues by format. The encoding is
 * sought in a fixed order: byte-order mark, UTF-8, unmarked UTF-16, then a guess.
 * trackTextEncoding shares the UTF-8 test and the guess but only names an encoding, and returns
 * none instead of failing.
 */
#include "encoder/filter/subtitle_text.h"

#include "encoder/errors.h"
#include "encoder/setup/subtitle_choice.h"
#include "encoder/text_format.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iconv.h>
#include <memory>
#include <optional>
#include <regex>
#include <uchardet/uchardet.h>

namespace velmora::encoder {
namespace {

// A film's subtitles run to some hundred kilobytes; anything far larger is no subtitle file.
constexpr std::size_t kMaxFileBytes = 16 * 1024 * 1024;

struct ByteOrderMark {
    std::string_view bytes;
    // The byte order is part of the name because the mark itself is cut off before iconv sees the
    // text.
    std::string_view charset;
};
// normalised() takes entry 0 as the UTF-8 mark, so that entry must stay first.
constexpr std::array<ByteOrderMark, 3> kByteOrderMarks{
    {{"\xEF\xBB\xBF", "UTF-8"}, {"\xFF\xFE", "UTF-16LE"}, {"\xFE\xFF", "UTF-16BE"}}};

// uchardet's names as iconv and the user know them; Windows' Big5 (code page 950) is a
// superset of plain Big5, so Big5 text is read as it.
struct CharsetName {
    std::string_view detected;
    std::string_view iconv;
    std::string_view shown;
};
// guessEncoding() picks Big5 as entry 0 and GB18030 as entry 1 by position, so further entries
// belong at the end.
constexpr std::array<CharsetName, 3> kCharsetNames{
    {{"BIG5", "CP950", "Big5"}, {"GB18030", "GB18030", "GB18030"}, {"EUC-TW", "EUC-TW", "EUC-TW"}}};

[[noreturn]] void refuse(std::string_view name, const Message& reason) {
    fail(ExitCode::Usage, format("字幕檔 {} 無法使用：{}。", name, reason.chinese),
         format("the subtitle file {} cannot be used: {}.", name, reason.english));
}

// `line` counts from 1, and `reason` carries no closing full stop because the sentence around it
// adds one.
[[noreturn]] void refuseLine(std::string_view name, int line, const Message& reason) {
    fail(ExitCode::Usage, format("字幕檔 {} 第 {} 行：{}。", name, line, reason.chinese),
         format("subtitle file {} line {}: {}.", name, line, reason.english));
}

// Tests the shape only: a lead byte announces how many continuation bytes (10xxxxxx) must follow.
// E5 AD 97 passes, as E5 announces two. Plain ASCII and empty text pass too.
bool validUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        const std::size_t extra = c < 0x80             ? 0
                                  : (c & 0xE0) == 0xC0 ? 1
                                  : (c & 0xF0) == 0xE0 ? 2
                                  : (c & 0xF8) == 0xF0 ? 3
                                                       : 4;
        // An `extra` of 4 marks a byte that cannot lead. A sequence cut off by the end of the text
        // also fails here, before the loop below would read past it: E5 AD alone gives 0 + 2 >= 2.
        if (extra == 4 || i + extra >= text.size() + (extra == 0 ? 1 : 0)) {
            return false;
        }
        for (std::size_t k = 1; k <= extra; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
                return false;
            }
        }
        i += extra + 1;
    }
    return true;
}

// Share of a text's two-byte characters that are the common ones of an encoding: Big5's first
// level (lead bytes A4-C6) or GB2312's (B0-D7 with a high trail). Real text scores near 1 in its
// own encoding and far lower in the other, where uchardet cannot tell them apart in a short file.
struct CjkScore {
    double big5 = 0;
    double gb = 0;
    int pairs = 0;
};

// Walks the bytes twice, since the two encodings step through them differently. For the pair A4 A4
// the Big5 share is 1 and the GB share 0, as A4 lies below B0; for D6 D0 it is the other way
// round, as D6 lies above C6.
CjkScore cjkScore(std::string_view bytes) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    CjkScore score;
    int big5Pairs = 0;
    int big5Common = 0;
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
        if (byte(i) >= 0x81) {
            const unsigned char trail = byte(i + 1);
            // Two bytes that cannot form a Big5 pair stay out of the share but are still skipped
            // together.
            if ((trail >= 0x40 && trail <= 0x7E) || trail >= 0xA1) {
                ++big5Pairs;
                big5Common += byte(i) >= 0xA4 && byte(i) <= 0xC6 ? 1 : 0;
            }
            ++i;
        }
    }
    int gbPairs = 0;
    int gbCommon = 0;
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
        if (byte(i) >= 0x81) {
            ++gbPairs;
            gbCommon += byte(i) >= 0xB0 && byte(i) <= 0xD7 && byte(i + 1) >= 0xA1 ? 1 : 0;
            // GB18030's four-byte characters have a digit second.
            i += byte(i + 1) >= 0x30 && byte(i + 1) <= 0x39 ? 3 : 1;
        }
    }
    score.pairs = std::max(big5Pairs, gbPairs);
    score.big5 = big5Pairs > 0 ? static_cast<double>(big5Common) / big5Pairs : 0;
    score.gb = gbPairs > 0 ? static_cast<double>(gbCommon) / gbPairs : 0;
    return score;
}

// Nine common pairs in ten pass this bar, seven in ten do not.
constexpr double kCommonShare = 0.8;

// UTF-16 without a byte-order mark: every other byte of its ASCII is 0.
std::string utf16WithoutMark(std::string_view bytes) {
    std::size_t evenZeros = 0;
    std::size_t oddZeros = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        (i % 2 == 0 ? evenZeros : oddZeros) += bytes[i] == '\0' ? 1 : 0;
    }
    // Little-endian ASCII has its zeros at odd offsets: "Hi" is 48 00 69 00, so half is 2,
    // oddZeros 2 and evenZeros 0, and both tests hold with 4 > 2 and 0 < 2. Over half the units
    // must look like this, so Chinese text qualifies when its numbers and timings outweigh it.
    const std::size_t half = bytes.size() / 2;
    if (half > 0 && oddZeros * 2 > half && evenZeros * 8 < half) {
        return "UTF-16LE";
    }
    if (half > 0 && evenZeros * 2 > half && oddZeros * 8 < half) {
        return "UTF-16BE";
    }
    return {};
}

// Empty when uchardet fails or has no answer, which guessEncoding() treats as unknown.
std::string detectCharset(std::string_view bytes) {
    const std::unique_ptr<std::remove_pointer_t<uchardet_t>, void (*)(uchardet_t)> detector(
        uchardet_new(), uchardet_delete);
    if (uchardet_handle_data(detector.get(), bytes.data(), bytes.size()) != 0) {
        return {};
    }
    uchardet_data_end(detector.get());
    // The name belongs to the detector, so it is copied into the returned string before the
    // detector is deleted.
    return uchardet_get_charset(detector.get());
}

// The text in UTF-8, or the offset of the first byte the charset cannot read.
struct Conversion {
    std::string text;
    std::optional<std::size_t> badOffset;
};

Conversion toUtf8(std::string_view bytes, const std::string& charset) {
    const iconv_t cd = iconv_open("UTF-8", charset.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        // An encoding iconv does not know is reported like text unreadable from its first byte, so
        // callers need only one check.
        return {{}, 0};
    }
    Conversion result;
    // One input byte yields at most four bytes of UTF-8, so the single iconv call does not stop
    // for want of room.
    result.text.resize(bytes.size() * 4 + 16);
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    char* out = result.text.data();
    std::size_t outLeft = result.text.size();
    if (iconv(cd, &in, &inLeft, &out, &outLeft) == static_cast<std::size_t>(-1)) {
        // iconv stops at the sequence it could not read, a cut-off last character included; what
        // came before it stays in the text, where decodeSubtitleText() counts the lines.
        result.badOffset = bytes.size() - inLeft;
    }
    iconv_close(cd);
    result.text.resize(result.text.size() - outLeft);
    return result;
}

std::string normalised(std::string text) {
    std::string out;
    out.reserve(text.size());
    // Of CR LF only the LF is kept, and a CR alone becomes an LF, so "a\r\nb\rc" turns into
    // "a\nb\nc".
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            if (i + 1 < text.size() && text[i + 1] == '\n') {
                continue;
            }
            out += '\n';
            continue;
        }
        out += text[i];
    }
    // decodeSubtitleText() has already cut off a leading mark; this removes one that is still in
    // front after decoding.
    if (out.starts_with(kByteOrderMarks[0].bytes)) {
        out.erase(0, kByteOrderMarks[0].bytes.size());
    }
    return out;
}

// The views point into `text`, whose characters must outlive them. A final LF adds no empty line:
// "a\n" gives one line, "a\n\nb" three, and empty text none.
std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const auto feed = text.find('\n');
        lines.push_back(text.substr(0, feed));
        text.remove_prefix(feed == std::string_view::npos ? text.size() : feed + 1);
    }
    return lines;
}

std::string_view trimmed(std::string_view s) {
    // isspace() is undefined for the negative values a signed char gives for bytes above 7F, hence
    // the cast.
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) {
        s.remove_prefix(1);
    }
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) {
        s.remove_suffix(1);
    }
    return s;
}

// "00:01:02,500 --> 00:01:04,000": SRT writes hours always and a comma, WebVTT may leave the
// hours out and writes a point; players take either separator.
std::optional<std::pair<double, double>> timing(std::string_view line, bool hoursOptional) {
    static const std::regex srt(
        R"(^\s*(\d+):(\d{1,2}):(\d{1,2})[,.](\d{1,3})\s*-->\s*(\d+):(\d{1,2}):(\d{1,2})[,.](\d{1,3})(\s.*)?$)");
    // The hours group exists even where it stays unmatched, so both patterns number their groups
    // alike: 1 to 4 for the start, 5 to 8 for the end.
    static const std::regex vtt(
        R"(^\s*(?:(\d+):)?(\d{1,2}):(\d{1,2})[,.](\d{1,3})\s*-->\s*(?:(\d+):)?(\d{1,2}):(\d{1,2})[,.](\d{1,3})(\s.*)?$)");
    std::match_results<std::string_view::const_iterator> m;
    if (!std::regex_match(line.begin(), line.end(), m, hoursOptional ? vtt : srt)) {
        return std::nullopt;
    }
    auto seconds = [&](int first) {
        const auto number = [&](int i) { return m[i].matched ? std::stod(m[i].str()) : 0.0; };
        std::string fraction = m[first + 3].str();
        // Padding makes the fraction thousandths: "5" becomes "500", so 00:01:02,5 is 62.5
        // seconds.
        fraction.resize(3, '0');
        return number(first) * 3600 + number(first + 1) * 60 + number(first + 2) +
               std::stod(fraction) / 1000;
    };
    return std::pair{seconds(1), seconds(5)};
}

const Message kNotTiming{"不是時間行（應為 00:00:01,000 --> 00:00:03,000）",
                         "not a timing line (expected 00:00:01,000 --> 00:00:03,000)"};

void checkTimingLine(std::string_view name, int number, std::string_view line, bool vtt) {
    const auto times = timing(line, vtt);
    if (!times) {
        refuseLine(name, number,
                   {format("「{}」{}", trimmed(line), kNotTiming.chinese),
                    format("'{}' is {}", trimmed(line), kNotTiming.english)});
    }
    // Equal times pass; only an end before its start is refused.
    if (times->second < times->first) {
        refuseLine(name, number,
                   {format("「{}」的結束時間早於開始時間", trimmed(line)),
                    format("'{}' ends before it starts", trimmed(line))});
    }
}

bool allDigits(std::string_view s) {
    return !s.empty() && std::ranges::all_of(s, [](unsigned char c) { return std::isdigit(c); });
}

// SubRip and WebVTT: a block's number is followed by its timing, and any line with the arrow
// must be a timing; text alone in a block continues the cue before it (a blank line in a cue).
int checkCueBlocks(std::string_view name, const std::vector<std::string_view>& lines, bool vtt) {
    int cues = 0;
    // Digits count as a cue number only at the start of a block, so a spoken "42" below another
    // line of the cue is text.
    bool blockStart = true;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = trimmed(lines[i]);
        const int number = static_cast<int>(i) + 1;
        if (line.empty()) {
            blockStart = true;
            continue;
        }
        if (line.find("-->") != std::string_view::npos) {
            checkTimingLine(name, number, line, vtt);
            ++cues;
        } else if (blockStart && allDigits(line) && !vtt) {
            const bool next = i + 1 < lines.size();
            if (!next || trimmed(lines[i + 1]).find("-->") == std::string_view::npos) {
                checkTimingLine(name, number + 1, next ? lines[i + 1] : "", vtt);
            }
        }
        blockStart = false;
    }
    return cues;
}

// Styled scripts are only counted, by the lines that open a dialogue event.
int checkAss(const std::vector<std::string_view>& lines) {
    return static_cast<int>(std::ranges::count_if(
        lines, [](std::string_view line) { return trimmed(line).starts_with("Dialogue:"); }));
}

// A legacy encoding: uchardet's answer when it names a Chinese one, else the share of common
// characters, else uchardet's answer as it stands.
std::optional<TextEncoding> guessEncoding(std::string_view bytes) {
    const std::string detected = detectCharset(bytes);
    const auto known = std::ranges::find(kCharsetNames, detected, &CharsetName::detected);
    const CjkScore cjk = cjkScore(bytes);
    if (known != kCharsetNames.end()) {
        return TextEncoding{std::string(known->iconv), std::string(known->shown)};
    }
    if (cjk.pairs > 0 && std::max(cjk.big5, cjk.gb) >= kCommonShare) {
        // Our users' own encoding wins a tie.
        const auto& chosen = kCharsetNames[cjk.big5 >= cjk.gb ? 0 : 1];
        return TextEncoding{std::string(chosen.iconv), std::string(chosen.shown)};
    }
    // uchardet's name doubles as iconv's here; toUtf8() reports a bad offset if iconv does not
    // know it.
    if (!detected.empty()) {
        return TextEncoding{detected, detected};
    }
    return std::nullopt;
}

} // namespace

std::optional<TextEncoding> trackTextEncoding(std::string_view bytes) {
    if (validUtf8(bytes)) {
        return TextEncoding{"UTF-8", "UTF-8"};
    }
    auto guessed = guessEncoding(bytes);
    // A guess counts only if iconv reads the cues to their end with it.
    if (guessed && toUtf8(bytes, guessed->iconv).badOffset) {
        return std::nullopt;
    }
    return guessed;
}

SubtitleText decodeSubtitleText(std::string_view bytes, std::string_view extension,
                                std::string_view name) {
    SubtitleText result;
    result.extension = std::string(extension);
    std::string charset;
    for (const auto& mark : kByteOrderMarks) {
        if (bytes.starts_with(mark.bytes)) {
            charset = mark.charset;
            // The user is shown plain UTF-16, while `charset` keeps the byte order iconv needs.
            result.charset = mark.charset.starts_with("UTF-16") ? "UTF-16" : "UTF-8";
            bytes.remove_prefix(mark.bytes.size());
            break;
        }
    }
    if (charset.empty() && validUtf8(bytes)) {
        charset = result.charset = "UTF-8";
    }
    // Only text without a mark that is not valid UTF-8 either gets this far.
    if (charset.empty()) {
        charset = utf16WithoutMark(bytes);
        result.charset = charset.empty() ? "" : "UTF-16";
    }
    if (charset.empty()) {
        const auto guessed = guessEncoding(bytes);
        if (!guessed) {
            refuse(name, {"無法辨認它的文字編碼（請存成 UTF-8）",
                          "its text encoding cannot be recognised (save it as UTF-8)"});
        }
        charset = guessed->iconv;
        result.charset = guessed->shown;
    }
    // Text taken for UTF-8 goes through iconv as well, which is stricter than the shape test of
    // validUtf8().
    Conversion converted = toUtf8(bytes, charset);
    if (converted.badOffset) {
        // What was read before the bad byte is in UTF-8 now, whatever the file's encoding.
        const int line = static_cast<int>(std::ranges::count(converted.text, '\n')) + 1;
        refuseLine(
            name, line,
            {format("有無法以 {} 讀取的文字（請存成 UTF-8）", result.charset),
             format("text that cannot be read as {} (save the file as UTF-8)", result.charset)});
    }
    result.utf8 = normalised(std::move(converted.text));
    // Checked after decoding, because the bytes of UTF-16 hold zeros that are no characters of the
    // text.
    if (result.utf8.find('\0') != std::string::npos) {
        refuse(name, {"不是文字檔", "it is not a text file"});
    }
    // These views point into result.utf8, which must not change while the checks run.
    const auto lines = splitLines(result.utf8);
    int cues = 0;
    if (extension == "ass" || extension == "ssa") {
        cues = checkAss(lines);
    } else {
        const bool vtt = extension == "vtt";
        if (vtt && (lines.empty() || !trimmed(lines.front()).starts_with("WEBVTT"))) {
            refuseLine(name, 1,
                       {"WebVTT 檔必須以 WEBVTT 開頭", "a WebVTT file must begin with WEBVTT"});
        }
        cues = checkCueBlocks(name, lines, vtt);
    }
    if (cues == 0) {
        refuse(name, {"檔案裡沒有任何字幕", "it holds no subtitles"});
    }
    return result;
}

SubtitleText readSubtitleFile(const std::string& path) {
    // extension() keeps the dot, so ".SRT" loses it and is then lower-cased to the "srt" the
    // checks compare with.
    std::string extension = std::filesystem::path(path).extension().string();
    if (!extension.empty()) {
        extension.erase(0, 1);
    }
    std::ranges::transform(extension, extension.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (std::ranges::find(kSubtitleExtensions, extension) == kSubtitleExtensions.end()) {
        refuse(path, {"只能燒入 .srt、.ass、.ssa、.vtt 字幕檔",
                      "only .srt, .ass, .ssa and .vtt subtitle files can be burned in"});
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        refuse(path, {"無法開啟（請確認檔案存在且可讀取）",
                      "it cannot be opened (check that it exists and can be read)"});
    }
    std::string bytes;
    // One byte over the limit is enough to tell that a file is too large without reading it whole;
    // gcount() then trims the buffer to what was read.
    bytes.resize(kMaxFileBytes + 1);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    if (bytes.size() > kMaxFileBytes) {
        refuse(path, {"超過 16 MiB，不是字幕檔", "it exceeds 16 MiB, so it is no subtitle file"});
    }
    return decodeSubtitleText(bytes, extension, path);
}

} // namespace velmora::encoder
