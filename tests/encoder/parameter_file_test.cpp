/*
 * Checks parseParameterText, which turns lines of "key = value" into EncoderParameters. The text
 * is passed in directly together with a name, and that name appears in the error messages.
 * Accepted texts are compared field by field, including the difference between a key that is
 * absent and one that is set. Refused texts come from a table whose rows must each throw a usage
 * error containing the given piece of the Chinese message.
 */
#include "encoder/errors.h"
#include "encoder/setup/parameter_file.h"
#include "tests/support/row_name.h"

#include <gtest/gtest.h>
#include <string>

namespace velmora::encoder {
namespace {

using test::PrintTo;

TEST(ParameterFile, KeysCommentsAndMatrices) {
    // One text mixes the permitted layouts: a comment line, an empty line, blanks around the key
    // and the value, no blanks at all, a trailing comment, and a carriage return before the
    // newline.
    std::string text = "# ours\n\n gop_size = 12 \nb_frames=1 # trailing comment\r\nqmin = 2\n"
                       "qmax = 20\nme_range = 64\nclosed_gop = yes\nintra_matrix = 8";
    // Starts at 1 because the 8 is already in the text, which makes 64 values. This matrix is
    // separated by commas, the next one by blanks, and both forms must be read.
    for (int i = 1; i < 64; ++i) {
        text += ", 16";
    }
    text += "\ninter_matrix =";
    // No newline follows the last value, so the final line has to be read without one.
    for (int i = 0; i < 64; ++i) {
        text += " 16";
    }
    const EncoderParameters p = parseParameterText(text, "p.par");
    EXPECT_EQ(p.gopSize, 12);
    EXPECT_EQ(p.bFrames, 1);
    EXPECT_EQ(p.qmin, 2);
    EXPECT_EQ(p.qmax, 20);
    EXPECT_EQ(p.meRange, 64);
    EXPECT_EQ(p.closedGop, true);
    ASSERT_TRUE(p.intraMatrix);
    // The first and last entries differ, which shows that the values are stored in the order
    // written and that the list is read to its end.
    EXPECT_EQ((*p.intraMatrix)[0], 8);
    EXPECT_EQ((*p.intraMatrix)[63], 16);
    ASSERT_TRUE(p.interMatrix);
    // An empty text is no error: it leaves the defaults.
    EXPECT_EQ(parseParameterText("", "empty.par"), EncoderParameters{});
}

// The word none and a number are recognised first, and other text is taken as a file name. A
// missing key leaves the field empty, which is not the same as an explicit none.
TEST(ParameterFile, SubtitlesTakeTheCommandLinesChoice) {
    using Kind = SubtitleRequest::Kind;
    EXPECT_EQ(parseParameterText("subtitles = none\n", "p.par").subtitles,
              (SubtitleRequest{Kind::None, 0, {}}));
    EXPECT_EQ(parseParameterText("subtitles = 2\n", "p.par").subtitles,
              (SubtitleRequest{Kind::Track, 2, {}}));
    EXPECT_EQ(parseParameterText("subtitles = 片名.zh-TW.srt\n", "p.par").subtitles,
              (SubtitleRequest{Kind::File, 0, "片名.zh-TW.srt"}));
    EXPECT_FALSE(parseParameterText("gop_size = 3\n", "p.par").subtitles);
}

TEST(ParameterFile, NotepadByteOrderMarkAndCrlfAreRead) {
    // A hex escape takes in as many hex digits as follow it. The g ends \xBF here, but a key
    // starting with a to f, such as b_frames, would be swallowed unless the literal were split.
    const EncoderParameters p =
        parseParameterText("\xEF\xBB\xBFgop_size = 12\r\n# note\r\nclosed_gop = yes\r\n", "p.par");
    EXPECT_EQ(p.gopSize, 12);
    EXPECT_EQ(p.closedGop, true);
    // Only a mark at the very start is one; elsewhere it is part of a key.
    EXPECT_THROW(parseParameterText("gop_size = 12\n\xEF\xBB\xBFqmax = 9\n", "p.par"),
                 EncoderError);
}

struct BadParameters {
    std::string name;
    std::string text;
    std::string message; // a piece of the Chinese line
};

class BadParameterLines : public testing::TestWithParam<BadParameters> {};

TEST_P(BadParameterLines, NameFileLineAndReason) {
    const BadParameters& c = GetParam();
    try {
        parseParameterText(c.text, "p.par");
        // Reached when the text was accepted. The failure prints the text, since the row has no
        // other sign of what went wrong.
        ADD_FAILURE() << "accepted: " << c.text;
    } catch (const EncoderError& error) {
        EXPECT_EQ(error.code(), ExitCode::Usage);
        EXPECT_NE(error.chinese().find(c.message), std::string::npos) << error.chinese();
    }
}

// The value ends before the comment, even when the comment holds characters outside ASCII. Without
// the key there is no TV system, not a default one.
TEST(ParameterFile, TvSystemIsNamed) {
    EXPECT_EQ(parseParameterText("tv_system = pal\n", "p.par").tvSystem, TvSystem::Pal);
    EXPECT_EQ(parseParameterText("tv_system = ntsc # 台灣\n", "p.par").tvSystem, TvSystem::Ntsc);
    EXPECT_FALSE(parseParameterText("gop_size = 3\n", "p.par").tvSystem);
}

// Lines are counted from 1, and a repeated key is reported at its second appearance.
// MatrixOfBlanks holds 128 blanks, which must count as 0 values and not as empty entries.
// QminAboveQmax uses two values that are valid alone, so it is the comparison between the keys
// that refuses them.
INSTANTIATE_TEST_SUITE_P(
    ParameterFile, BadParameterLines,
    testing::Values(
        BadParameters{"UnknownKey", "gop_size = 12\nspeed = 3\n",
                      "參數檔 p.par 第 2 行：未知的鍵「speed」"},
        BadParameters{"NoEqualsSign", "gop_size 12\n", "第 1 行：「gop_size 12」不是 key = value"},
        BadParameters{"GopSizeZero", "gop_size = 0\n",
                      "第 1 行：gop_size 的值「0」無效：允許 1 到 1000"},
        BadParameters{"TooManyBFrames", "b_frames = 5\n", "b_frames 的值「5」"},
        BadParameters{"QminTooHigh", "qmin = 32\n", "qmin 的值「32」"},
        BadParameters{"QmaxNotANumber", "qmax = x\n", "qmax 的值「x」"},
        BadParameters{"ClosedGopNeitherYesNorNo", "closed_gop = maybe\n",
                      "closed_gop 的值「maybe」無效"},
        BadParameters{"KeyTwice", "gop_size = 3\ngop_size = 4\n",
                      "第 2 行：鍵「gop_size」重複出現"},
        BadParameters{"MatrixTooShort", "intra_matrix = 8 16 16\n",
                      "intra_matrix 需要 64 個數值，卻有 3 個"},
        BadParameters{"MatrixOfBlanks", "inter_matrix = " + std::string(64 * 2, ' ') + "\n",
                      "需要 64 個數值，卻有 0 個"},
        BadParameters{"QminAboveQmax", "qmin = 10\nqmax = 5\n", "qmin 10 大於 qmax 5"},
        BadParameters{"SubtitlesEmpty", "subtitles =\n", "第 1 行：subtitles 的值是空的"},
        BadParameters{"TvSystemUnknown", "tv_system = secam\n",
                      "第 1 行：tv_system 的值「secam」無效：允許 pal, ntsc"}),
    test::RowName());

// 64 values of 16 are accepted for inter_matrix above, so the count and the range are fine and the
// first value is what must be refused.
TEST(ParameterFile, IntraMatrixMustStartWithEight) {
    std::string firstNotEight = "intra_matrix =";
    for (int i = 0; i < 64; ++i) {
        firstNotEight += " 16";
    }
    EXPECT_THROW(parseParameterText(firstNotEight, "p.par"), EncoderError);
}

} // namespace
} // namespace velmora::encoder
