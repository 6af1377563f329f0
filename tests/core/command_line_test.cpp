#include "core/command_line.h"
#include "tests/support/row_name.h"

#include <functional>
#include <gtest/gtest.h>

namespace velmora {
namespace {

using test::PrintTo;

ConversionSettings clip() {
    ConversionSettings s;
    s.inputPath = R"(C:\VIDEO\CLIP.AVI)";
    s.outputPath = R"(C:\VIDEO\CLIP.mpg)";
    return s;
}

struct LineCase {
    const char* name;
    std::function<void(ConversionSettings&)> change;
    const char* line;
};

const LineCase kLines[] = {
    {"defaults", [](auto&) {},
     R"(velmora1 -e -m 0 -s 1200 -y 20 -l 2 -a 128 C:\VIDEO\CLIP.AVI C:\VIDEO\CLIP.mpg)"},
    {"video CD", [](auto& s) { s.videoCdMode = 1; },
     R"(velmora1 -e -m 0 -v C:\VIDEO\CLIP.AVI C:\VIDEO\CLIP.mpg)"},
    {"video only, forced 29.97",
     [](auto& s) {
         s.videoOnly = 1;
         s.forceFrameRate = 1;
         s.frameRateIndex = 3;
     },
     R"(velmora1 -e -m 0 -s 1200 -y 20 -n -f 4 C:\VIDEO\CLIP.AVI C:\VIDEO\CLIP.mpg)"},
    {"clip, stereo, Layer I 192",
     [](auto& s) {
         s.clipVideo = 1;
         s.clipWidth = 352;
         s.clipHeight = 240;
         s.forceStereo = 1;
         s.audioLayerIndex = 0;
         s.audioBitrateIndex = 5;
     },
     R"(velmora1 -e -j -m 0 -s 1200 -y 20 -c 352 240 -l 1 -a 192 C:\VIDEO\CLIP.AVI C:\VIDEO\CLIP.mpg)"},
    {"parameter file, level 2",
     [](auto& s) {
         s.ignoreAviErrors = 0;
         s.useParameterFile = 1;
         s.parameterFilePath = R"(C:\P.PAR)";
         s.motionSearchLevel = 2;
     },
     R"(velmora1 -p C:\P.PAR -m 2 -s 1200 -y 20 -l 2 -a 128 C:\VIDEO\CLIP.AVI C:\VIDEO\CLIP.mpg)"},
    {"video CD drops every stream option but -e -p -j",
     [](auto& s) {
         s.videoCdMode = 1;
         s.forceStereo = 1;
         s.clipVideo = 1;
         s.useParameterFile = 1;
         s.parameterFilePath = "p.par";
         s.motionSearchLevel = 4;
     },
     R"(velmora1 -e -p p.par -j -m 4 -v C:\VIDEO\CLIP.AVI C:\VIDEO\CLIP.mpg)"},
    {"video only suppresses -j",
     [](auto& s) {
         s.videoOnly = 1;
         s.forceStereo = 1;
     },
     R"(velmora1 -e -m 0 -s 1200 -y 20 -n C:\VIDEO\CLIP.AVI C:\VIDEO\CLIP.mpg)"},
    {"forced rate with nothing chosen",
     [](auto& s) {
         s.videoOnly = 1;
         s.forceFrameRate = 1;
     },
     R"(velmora1 -e -m 0 -s 1200 -y 20 -n -f 0 C:\VIDEO\CLIP.AVI C:\VIDEO\CLIP.mpg)"},
    {"frame rate ignored with audio",
     [](auto& s) {
         s.forceFrameRate = 1;
         s.frameRateIndex = 2;
     },
     R"(velmora1 -e -m 0 -s 1200 -y 20 -l 2 -a 128 C:\VIDEO\CLIP.AVI C:\VIDEO\CLIP.mpg)"},
    {"empty output is one empty argument", [](auto& s) { s.outputPath.clear(); },
     R"(velmora1 -e -m 0 -s 1200 -y 20 -l 2 -a 128 C:\VIDEO\CLIP.AVI "")"},
    {"empty parameter file does not swallow -m", [](auto& s) { s.useParameterFile = 1; },
     R"(velmora1 -e -p "" -m 0 -s 1200 -y 20 -l 2 -a 128 C:\VIDEO\CLIP.AVI C:\VIDEO\CLIP.mpg)"},
    {"paths with blanks are quoted",
     [](auto& s) {
         s.inputPath = "/home/u/my clips/a b.avi";
         s.outputPath = "/home/u/out put.mpg";
     },
     R"(velmora1 -e -m 0 -s 1200 -y 20 -l 2 -a 128 "/home/u/my clips/a b.avi" "/home/u/out put.mpg")"},
    {"out-of-range values pass through unchecked",
     [](auto& s) {
         s.systemKbits = -5;
         s.vbvBufferSize = 4000000000u;
     },
     R"(velmora1 -e -m 0 -s -5 -y -294967296 -l 2 -a 128 C:\VIDEO\CLIP.AVI C:\VIDEO\CLIP.mpg)"},
};

class ExactLines : public testing::TestWithParam<LineCase> {};

TEST_P(ExactLines, AreWritten) {
    const LineCase& c = GetParam();
    ConversionSettings s = clip();
    c.change(s);
    EXPECT_EQ(buildEncoderCommandLine(s), c.line);
}

INSTANTIATE_TEST_SUITE_P(EncoderCommandLine, ExactLines, testing::ValuesIn(kLines),
                         test::RowName());

TEST(EncoderCommandLine, LongPathsAreNotTruncated) {
    ConversionSettings s = clip();
    s.useParameterFile = 1;
    s.parameterFilePath = "/p/" + std::string(2000, 'p');
    s.inputPath = "/i/" + std::string(3000, 'i');
    const auto arguments = splitCommandLine(buildEncoderCommandLine(s));
    ASSERT_EQ(arguments.size(), 16u);
    EXPECT_EQ(arguments[3], s.parameterFilePath);
    EXPECT_EQ(arguments[14], s.inputPath);
}

struct NastyArgument {
    const char* name;
    std::string argument;
};

const NastyArgument kNasty[] = {
    NastyArgument{"Empty", ""},
    NastyArgument{"Blank", " "},
    NastyArgument{"Plain", "plain"},
    NastyArgument{"WithBlank", "with blank"},
    NastyArgument{"Tab", "tab\there"},
    NastyArgument{"ProgramFiles", R"(C:\Program Files\clip.avi)"},
    NastyArgument{"TrailingBackslash", R"(trailing\)"},
    NastyArgument{"TrailingBlankBackslash", R"(trailing blank\ \)"},
    NastyArgument{"TwoTrailingBackslashes", R"(two trailing\\)"},
    NastyArgument{"QuoteInside", R"(quote"inside)"},
    NastyArgument{"AlreadyEscaped", R"(\"already escaped\")"},
    NastyArgument{"BackslashesBeforeQuote", R"(back\\"slash)"},
    NastyArgument{"Quote", "\""},
    NastyArgument{"TwoQuotes", "\"\""},
    NastyArgument{"OptionLike", "-m"},
    NastyArgument{"LeadingDash", "-leading dash.avi"},
    NastyArgument{"Chinese", "影片 第一集.avi"},
    NastyArgument{"ChineseTrailingBackslashes", "新細明體\\\\"},
    NastyArgument{"LineBreak", "line\nbreak"},
};

class Quoting : public testing::TestWithParam<NastyArgument> {};

TEST_P(Quoting, RoundTripsNastyArguments) {
    const std::string& argument = GetParam().argument;
    const auto split = splitCommandLine("velmora1 " + quoteArgument(argument) + " x");
    ASSERT_EQ(split.size(), 3u) << argument;
    EXPECT_EQ(split[1], argument) << quoteArgument(argument);
}

INSTANTIATE_TEST_SUITE_P(CommandLineQuoting, Quoting, testing::ValuesIn(kNasty), test::RowName());

TEST(CommandLineQuoting, OnlyWhatNeedsQuotesIsQuoted) {
    // Arguments that need no quotes stay byte for byte as they are.
    EXPECT_EQ(quoteArgument(R"(C:\VIDEO\CLIP.AVI)"), R"(C:\VIDEO\CLIP.AVI)");
    EXPECT_EQ(quoteArgument(""), "\"\"");
    EXPECT_EQ(quoteArgument(R"(a b\)"), R"("a b\\")");
    EXPECT_EQ(quoteArgument(R"(say "hi")"), R"("say \"hi\"")");
}

struct SplitCase {
    const char* name;
    const char* line;
    std::vector<std::string> arguments;
};

const SplitCase kSplits[] = {
    SplitCase{"Empty", "", {}},
    SplitCase{"Blanks", " \t ", {}},
    SplitCase{"BlanksAndTabs", "a  b\tc", {"a", "b", "c"}},
    SplitCase{"QuotesInsideAWord", R"(a"b c"d)", {"ab cd"}},
    SplitCase{"BackslashesNotBeforeAQuote", R"(a\\b)", {R"(a\\b)"}},
    SplitCase{"OddBackslashesBeforeAQuote", R"(a\\\"b)", {R"(a\"b)"}},
    SplitCase{"EvenBackslashesBeforeAQuote", R"(a\\\\"b c")", {R"(a\\b c)"}},
    SplitCase{"UnterminatedQuote", R"("unterminated quote)", {"unterminated quote"}},
    SplitCase{"EmptyQuotedArgument", R"("" x)", {"", "x"}},
    SplitCase{"TrailingBackslash", R"(trailing\)", {R"(trailing\)"}},
};

class Splitting : public testing::TestWithParam<SplitCase> {};

TEST_P(Splitting, FollowsWindowsRules) {
    const SplitCase& c = GetParam();
    EXPECT_EQ(splitCommandLine(c.line), c.arguments) << c.line;
}

INSTANTIATE_TEST_SUITE_P(CommandLineSplitting, Splitting, testing::ValuesIn(kSplits),
                         test::RowName());

} // namespace
} // namespace velmora
