/*
 * Feeds subtitle files as raw bytes to decodeSubtitleText, without touching the disk. Accepted
 * files must report the right charset and come out as UTF-8 with no byte order mark and no
 * carriage returns. Refused ones must throw a usage error that gives the file's name and the
 * reason, with the line number where one line is to blame.
 */
#include "encoder/errors.h"
#include "encoder/filter/subtitle_text.h"
#include "tests/support/row_name.h"

#include <gtest/gtest.h>
#include <string>

namespace velmora::encoder {
namespace {

using test::PrintTo;

// "字幕測試" in each encoding, inside one SubRip cue.
const std::string kCue = "1\n00:00:01,000 --> 00:00:02,000\n";
const std::string kText = "字幕測試";
// Two bytes per character. The first byte, 0xA6, cannot begin a UTF-8 sequence, so this text
// cannot pass as UTF-8.
const std::string kBig5 = "\xA6\x72\xB9\xF5\xB4\xFA\xB8\xD5";
// Low byte first: 0x57 0x5B is U+5B57, the first character of kText.
const std::string kUtf16Le = std::string("\x57\x5B\x55\x5E\x2C\x6E\x66\x8A", 8);

// Widens ASCII by adding a zero high byte, so "1\n" becomes 31 00 0A 00. Other characters would
// come out wrong, which is why the Chinese text has its own constant.
std::string utf16Le(const std::string& ascii) {
    std::string wide;
    for (const char c : ascii) {
        wide += c;
        wide += '\0';
    }
    return wide;
}

struct Readable {
    std::string name;
    std::string bytes;
    // Without the dot. It goes to the decoder with the bytes, since no file name with an ending is
    // given here.
    std::string extension;
    std::string charset;
    std::string text; // a piece of the UTF-8 result
};

class ReadableFiles : public testing::TestWithParam<Readable> {};

TEST_P(ReadableFiles, ComeOutAsUtf8) {
    const Readable& row = GetParam();
    const SubtitleText text = decodeSubtitleText(row.bytes, row.extension, "t");
    EXPECT_EQ(text.charset, row.charset);
    EXPECT_NE(text.utf8.find(row.text), std::string::npos) << text.utf8;
    // Holds for every row, though only the rows whose input starts with a mark or has CRLF line
    // ends put this check and the next to the test.
    EXPECT_FALSE(text.utf8.starts_with("\xEF\xBB\xBF"));
    EXPECT_EQ(text.utf8.find('\r'), std::string::npos);
}

// In the row with mark and CRLF the literal is split after the mark, because a hex escape takes
// all hex digits that follow and would swallow the cue number 1. The UTF-16 row without a mark
// leaves the decoder only the bytes to go by.
INSTANTIATE_TEST_SUITE_P(
    Encodings, ReadableFiles,
    testing::Values(
        Readable{"Utf8", kCue + kText + "\n", "srt", "UTF-8", kText},
        Readable{"Utf8WithMarkAndCrlf",
                 "\xEF\xBB\xBF"
                 "1\r\n00:00:01,000 --> 00:00:02,000\r\n" +
                     kText + "\r\n",
                 "srt", "UTF-8", kText},
        Readable{"Big5", kCue + kBig5 + "\n", "srt", "Big5", kText},
        // 中文字幕, written alike in both scripts, in GB2312's common characters.
        Readable{"Gb18030", kCue + "\xD6\xD0\xCE\xC4\xD7\xD6\xC4\xBB\n", "srt", "GB18030",
                 "中文字幕"},
        Readable{"Utf16WithMark", "\xFF\xFE" + utf16Le(kCue) + kUtf16Le + utf16Le("\n"), "srt",
                 "UTF-16", kText},
        Readable{"Utf16WithoutMark", utf16Le(kCue) + kUtf16Le + utf16Le("\n"), "srt", "UTF-16",
                 kText},
        Readable{"WebVttWithoutHours", "WEBVTT\n\n00:01.000 --> 00:02.500\n" + kText + "\n", "vtt",
                 "UTF-8", kText},
        // A blank line inside a cue's text is no new cue.
        Readable{"BlankLineInACue", kCue + "first\n\nsecond\n", "srt", "UTF-8", "second"}),
    test::RowName());

struct Unreadable {
    std::string name;
    std::string bytes;
    std::string extension;
    // A piece of the Chinese message, with the line number where the row expects one.
    std::string message;
};

class UnreadableFiles : public testing::TestWithParam<Unreadable> {};

TEST_P(UnreadableFiles, AreRefusedNamingLineAndReason) {
    const Unreadable& row = GetParam();
    try {
        // The name passed here must turn up in the English message, which is checked below for
        // every row.
        decodeSubtitleText(row.bytes, row.extension, "film.srt");
        ADD_FAILURE() << "accepted";
    } catch (const EncoderError& error) {
        EXPECT_EQ(error.code(), ExitCode::Usage);
        EXPECT_NE(error.chinese().find(row.message), std::string::npos) << error.chinese();
        EXPECT_NE(error.english().find("film.srt"), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, UnreadableFiles,
    testing::Values(
        Unreadable{"ArrowMissingADash", "1\n00:00:01,000 -> 00:00:02,000\nx\n", "srt",
                   "第 2 行：「00:00:01,000 -> 00:00:02,000」不是時間行"},
        Unreadable{"NumberWithoutTiming", kCue + "x\n\n2\nno timing\ny\n", "srt",
                   "第 6 行：「no timing」不是時間行"},
        Unreadable{"EndsBeforeItStarts", "1\n00:00:05,000 --> 00:00:02,000\nx\n", "srt",
                   "第 2 行：「00:00:05,000 --> 00:00:02,000」的結束時間早於開始時間"},
        Unreadable{"NoCues", "\n\n", "srt", "檔案裡沒有任何字幕"},
        Unreadable{"AssWithoutDialogue", "[Script Info]\n[Events]\n", "ass", "檔案裡沒有任何字幕"},
        Unreadable{"WebVttWithoutHeader", "00:01.000 --> 00:02.000\nx\n", "vtt",
                   "第 1 行：WebVTT 檔必須以 WEBVTT 開頭"},
        Unreadable{"BadUtf16", "\xFF\xFE" + utf16Le(kCue) + std::string("\x00\xD8\x41\x00", 4),
                   "srt", "第 3 行：有無法以 UTF-16 讀取的文字"}),
    test::RowName());

} // namespace
} // namespace velmora::encoder
