/*
 * Turns the key = value text of a parameter file into an EncoderParameters in which keys that
 * don't appear leave their fields unset. readParameterFile loads the bytes and checks them, then
 * hands them to parseParameterText, which cuts them into lines and finds the rule for each key in
 * a table; the rule parses the value and stores it. The value parsers know neither file nor line,
 * so they throw a LineError that the line loop catches and turns into the final usage error with
 * the position added. Parsing ends at the first bad line.
 */
#include "encoder/setup/parameter_file.h"

#include "encoder/errors.h"
#include "encoder/setup/exact_integer.h"
#include "encoder/text_format.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>
#include <vector>

namespace velmora::encoder {
namespace {

// Inclusive: a file of exactly 65536 bytes is accepted, one of 65537 is refused.
constexpr std::size_t kMaxFileBytes = 64 * 1024;
constexpr int kMatrixEntries = 64;
// Windows editors (Notepad) start UTF-8 files with a byte-order mark.
constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// What is wrong with one line; the caller adds the file and the line number.
struct LineError {
    LineError(std::string chinese, std::string english)
        : message{std::move(chinese), std::move(english)} {}
    Message message;
};

// The result points into the caller's storage. Stripping '\r' is what lets files with CRLF line
// ends parse, since lines are split at '\n' alone.
std::string_view trim(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = s.find_last_not_of(" \t\r");
    return s.substr(first, last - first + 1);
}

// Both bounds are allowed values. Text that is no integer and an integer out of range give the
// same message.
int parseRanged(std::string_view key, std::string_view value, int min, int max) {
    const auto parsed = parseExactInteger(value);
    if (!parsed || *parsed < min || *parsed > max) {
        throw LineError{
            format("{} 的值「{}」無效：允許 {} 到 {} 的整數", key, value, min, max),
            format("{}: invalid value '{}'; allowed integer {} to {}", key, value, min, max)};
    }
    return *parsed;
}

// The match is exact and case-sensitive: "Yes" or "on" throws.
bool parseBool(std::string_view key, std::string_view value) {
    if (value == "yes" || value == "1" || value == "true") {
        return true;
    }
    if (value == "no" || value == "0" || value == "false") {
        return false;
    }
    throw LineError{format("{} 的值「{}」無效：允許 yes 或 no", key, value),
                    format("{}: invalid value '{}'; allowed yes or no", key, value)};
}

QuantMatrix parseMatrix(std::string_view key, std::string_view value, bool intra) {
    std::string spaced(value);
    // Commas count as blanks, so "8,16", "8 16" and "8, 16" all give two words, and a doubled
    // comma adds no empty entry.
    std::ranges::replace(spaced, ',', ' ');
    std::istringstream in(spaced);
    std::vector<std::string> words;
    for (std::string word; in >> word;) {
        words.push_back(word);
    }
    // Checked before the loop below, which indexes words up to 63.
    if (words.size() != kMatrixEntries) {
        throw LineError{format("{} 需要 64 個數值，卻有 {} 個", key, words.size()),
                        format("{} needs 64 values, found {}", key, words.size())};
    }
    QuantMatrix matrix{};
    for (int i = 0; i < kMatrixEntries; ++i) {
        // The cast loses nothing, as parseRanged returns only 1 to 255.
        matrix[i] = static_cast<std::uint16_t>(parseRanged(key, words[i], 1, 255));
    }
    if (intra && matrix[0] != kIntraDcWeight) {
        throw LineError{
            format("{} 的第一個值必須是 8（MPEG-1 的規定），卻是 {}", key, matrix[0]),
            format("{}: the first value must be 8 in MPEG-1, found {}", key, matrix[0])};
    }
    return matrix;
}

SubtitleRequest parseSubtitles(std::string_view value) {
    if (value.empty()) {
        throw LineError{"subtitles 的值是空的：允許軌號、字幕檔名或 none",
                        "subtitles: the value is empty; allowed a track number, a subtitle file "
                        "or none"};
    }
    return parseSubtitleRequest(value, true);
}

TvSystem parseTvSystem(std::string_view value) {
    if (const auto system = tvSystemNamed(value)) {
        return *system;
    }
    throw LineError{format("tv_system 的值「{}」無效：允許 {}", value, kTvSystemNames),
                    format("tv_system: invalid value '{}'; allowed {}", value, kTvSystemNames)};
}

struct KeyRule {
    std::string_view key;
    std::function<void(EncoderParameters&, std::string_view)> apply;
};

// Built on the first call and then kept, so iterators and key views into it stay valid between
// calls. A new key needs an entry only here: the lookup and the list in the error message both
// read this table.
const std::vector<KeyRule>& keyTable() {
    static const std::vector<KeyRule> table{
        {"gop_size", [](auto& p, auto v) { p.gopSize = parseRanged("gop_size", v, 1, 1000); }},
        {"b_frames", [](auto& p, auto v) { p.bFrames = parseRanged("b_frames", v, 0, 4); }},
        {"qmin", [](auto& p, auto v) { p.qmin = parseRanged("qmin", v, 1, 31); }},
        {"qmax", [](auto& p, auto v) { p.qmax = parseRanged("qmax", v, 1, 31); }},
        {"me_range", [](auto& p, auto v) { p.meRange = parseRanged("me_range", v, 0, 1024); }},
        {"closed_gop", [](auto& p, auto v) { p.closedGop = parseBool("closed_gop", v); }},
        {"intra_matrix",
         [](auto& p, auto v) { p.intraMatrix = parseMatrix("intra_matrix", v, true); }},
        {"inter_matrix",
         [](auto& p, auto v) { p.interMatrix = parseMatrix("inter_matrix", v, false); }},
        {"subtitles", [](auto& p, auto v) { p.subtitles = parseSubtitles(v); }},
        {"tv_system", [](auto& p, auto v) { p.tvSystem = parseTvSystem(v); }},
    };
    return table;
}

std::string knownKeys() {
    std::string keys;
    for (const auto& rule : keyTable()) {
        keys += (keys.empty() ? "" : ", ") + std::string(rule.key);
    }
    return keys;
}

[[noreturn]] void fileError(std::string_view fileName, int line, const LineError& error) {
    fail(ExitCode::Usage, format("參數檔 {} 第 {} 行：{}。", fileName, line, error.message.chinese),
         format("parameter file {} line {}: {}.", fileName, line, error.message.english));
}

} // namespace

EncoderParameters parseParameterText(std::string_view text, std::string_view fileName) {
    EncoderParameters params;
    std::vector<std::string_view> seen;
    int lineNumber = 0;
    // trim does not strip the mark, so left in place it would become part of the first key and
    // make it unknown.
    if (text.starts_with(kUtf8ByteOrderMark)) {
        text.remove_prefix(kUtf8ByteOrderMark.size());
    }
    while (!text.empty()) {
        const auto newline = text.find('\n');
        std::string_view line = text.substr(0, newline);
        // Without a final newline the rest is dropped as a whole: npos + 1 would wrap to 0, remove
        // nothing and loop forever.
        text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
        // Counted before blank and comment lines are skipped, so the number matches what an editor
        // shows.
        ++lineNumber;
        // A '#' starts a comment anywhere, inside a value too: "qmin = 2 # fine" leaves "qmin =
        // 2".
        if (const auto hash = line.find('#'); hash != std::string_view::npos) {
            line = line.substr(0, hash);
        }
        line = trim(line);
        if (line.empty()) {
            continue;
        }
        try {
            // Only the first '=' separates, so a value may hold more of them: "subtitles =
            // a=b.srt" gives the value "a=b.srt".
            const auto equals = line.find('=');
            if (equals == std::string_view::npos) {
                throw LineError{format("「{}」不是 key = value 的形式", line),
                                format("'{}' is not of the form key = value", line)};
            }
            const std::string_view key = trim(line.substr(0, equals));
            const std::string_view value = trim(line.substr(equals + 1));
            auto rule = std::ranges::find(keyTable(), key, &KeyRule::key);
            if (rule == keyTable().end()) {
                throw LineError{format("未知的鍵「{}」；可用的鍵：{}", key, knownKeys()),
                                format("unknown key '{}'; known keys: {}", key, knownKeys())};
            }
            // A repeated key is an error even with the same value; neither the first nor the last
            // one wins.
            if (std::ranges::find(seen, key) != seen.end()) {
                throw LineError{format("鍵「{}」重複出現", key),
                                format("key '{}' appears twice", key)};
            }
            seen.push_back(rule->key);
            rule->apply(params, value);
        } catch (const LineError& error) {
            fileError(fileName, lineNumber, error);
        }
    }
    // Compared only after the loop because the two keys may come in either order; equal values
    // pass. The message carries the number of the text's last line.
    if (params.qmin && params.qmax && *params.qmin > *params.qmax) {
        fileError(fileName, lineNumber,
                  {format("qmin {} 大於 qmax {}", *params.qmin, *params.qmax),
                   format("qmin {} is larger than qmax {}", *params.qmin, *params.qmax)});
    }
    return params;
}

EncoderParameters readParameterFile(const std::string& path) {
    // Binary mode keeps the bytes as stored, so the size check counts the file's real bytes.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        fail(ExitCode::Usage,
             format("無法開啟參數檔 {}（選項 -p）：請確認檔案存在且可讀取。", path),
             format("cannot open the parameter file {} (option -p).", path));
    }
    std::string text;
    // One byte more than the limit is requested, so an oversized file shows itself without being
    // read whole.
    text.resize(kMaxFileBytes + 1);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // A file shorter than the buffer ends the read early, which is the normal case; gcount tells
    // how many bytes arrived, and the zero padding is cut off before the search for '\0'.
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.size() > kMaxFileBytes || text.find('\0') != std::string::npos) {
        fail(ExitCode::Usage, format("參數檔 {} 不是文字檔或超過 64 KiB（選項 -p）。", path),
             format("the parameter file {} is not a text file or exceeds 64 KiB (option -p).",
                    path));
    }
    return parseParameterText(text, path);
}

} // namespace velmora::encoder
