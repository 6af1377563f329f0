/*
 * Checks how a command line becomes an Options value, or an EncoderError when the line is wrong.
 * The tests give parse() the arguments without a program name; it lends them to parseOptions as
 * string views and hands back the result. Accepted lines are compared field by field, while
 * refused lines sit in one table and share one test body. The cases lean on one rule above all:
 * for an encoding run the last two arguments are the paths, however they look, and only what
 * stands before them is read as options.
 */
#include "encoder/errors.h"
#include "encoder/setup/options.h"
#include "tests/support/row_name.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace velmora::encoder {
namespace {

using test::PrintTo;

// The views point into `args`, so its strings must outlive the returned vector.
std::vector<std::string_view> words(const std::vector<std::string>& args) {
    return {args.begin(), args.end()};
}

// The tests read the result in later statements, after the argument strings are gone, so the paths
// and file names in Options have to be its own copies and not views of `args`.
Options parse(const std::vector<std::string>& args) {
    const auto views = words(args);
    return parseOptions(views);
}

// Three whole lines, so that options are also tested beside each other: a default run, video only,
// and a Video CD.
TEST(Options, LinesTheWindowWritesParse) {
    const Options defaults = parse({"-e", "-m", "0", "-s", "1200", "-y", "20", "-l", "2", "-a",
                                    "128", "C:\\VIDEO\\CLIP.AVI", "C:\\VIDEO\\CLIP.mpg"});
    EXPECT_TRUE(defaults.ignoreErrors);
    EXPECT_EQ(defaults.motionLevel, 0);
    EXPECT_EQ(defaults.systemKbits, 1200);
    EXPECT_EQ(defaults.vbvUnits, 20);
    EXPECT_EQ(defaults.audioLayer, 2);
    EXPECT_EQ(defaults.audioKbits, 128);
    EXPECT_EQ(defaults.inputPath, "C:\\VIDEO\\CLIP.AVI");

    // `-c` takes two separate values, where the other options on this line take one or none. The
    // line ends in an empty output name, which is accepted; an empty input name is refused in the
    // table below.
    const Options videoOnly = parse(
        {"-m", "2", "-s", "1200", "-y", "20", "-c", "352", "240", "-n", "-f", "4", "in.avi", ""});
    EXPECT_TRUE(videoOnly.videoOnly);
    // Stops the test here when there is no clip, because the next line dereferences the optional.
    ASSERT_TRUE(videoOnly.clip);
    EXPECT_EQ(*videoOnly.clip, (std::pair{352, 240}));
    EXPECT_EQ(videoOnly.frameRateCode, 4);
    EXPECT_EQ(videoOnly.outputPath, "");

    // The parameter file's name holds a space and is still one argument: the parser gets a ready
    // list and must not split it again.
    const Options videoCd =
        parse({"-e", "-p", "my params.par", "-j", "-m", "0", "-v", "in", "out"});
    EXPECT_TRUE(videoCd.videoCd);
    EXPECT_TRUE(videoCd.forceStereo);
    EXPECT_EQ(videoCd.parameterFile, "my params.par");
}

TEST(Options, DiscTakesAnAttachedLengthAndDefaultsToEightyMinutes) {
    // An empty optional means the option was not given, which differs from a bare `--disc`, whose
    // length is 80.
    EXPECT_FALSE(parse({"-v", "in", "out"}).discMinutes);
    EXPECT_FALSE(parse({"-v", "in", "out"}).tvSystem);
    EXPECT_EQ(parse({"-v", "--tv=pal", "in", "out"}).tvSystem, TvSystem::Pal);
    EXPECT_EQ(parse({"--tv=ntsc", "-v", "in", "out"}).tvSystem, TvSystem::Ntsc);
    // A bare `--disc` must not take the argument after it as its length, or `in` would be lost as
    // the input. Only `=` attaches a value.
    EXPECT_EQ(parse({"-v", "--disc", "in", "out"}).discMinutes, 80);
    EXPECT_EQ(parse({"--disc=21", "-v", "in", "out"}).discMinutes, 21);
    EXPECT_EQ(parse({"-v", "--disc=99", "--overwrite", "in", "out"}).discMinutes, 99);
    // Chapters take fractions of a minute. 2.5 is exact in binary, so comparing for equality is
    // sound.
    EXPECT_EQ(parse({"-v", "--disc", "--chapters=2.5", "in", "out"}).chapterMinutes, 2.5);
    // A path that looks like the option is still a path.
    EXPECT_EQ(parse({"-v", "--disc", "out"}).inputPath, "--disc");
}

TEST(Options, SubtitlesNameATrackAFileOrNone) {
    using Kind = SubtitleRequest::Kind;
    EXPECT_EQ(parse({"in", "out"}).subtitles, (SubtitleRequest{Kind::Automatic, 0, {}}));
    // A value that is a plain number picks a track and leaves the file name empty; the cases below
    // keep the number 0 and fill the name instead.
    EXPECT_EQ(parse({"--subtitles=2", "in", "out"}).subtitles,
              (SubtitleRequest{Kind::Track, 2, {}}));
    EXPECT_EQ(parse({"--subtitles=片 名.zh-TW.srt", "in", "out"}).subtitles,
              (SubtitleRequest{Kind::File, 0, "片 名.zh-TW.srt"}));
    // A file named like a number is reached by its path.
    EXPECT_EQ(parse({"--subtitles=./2", "in", "out"}).subtitles,
              (SubtitleRequest{Kind::File, 0, "./2"}));
    EXPECT_EQ(parse({"-v", "--no-subtitles", "in", "out"}).subtitles,
              (SubtitleRequest{Kind::None, 0, {}}));
    EXPECT_NE(usageText().find("--subtitles=N|FILE"), std::string::npos);
}

// Of the four arguments `-v` and `-n` are the last two, so only `-m 1` is read as an option. Were
// options read first, `-v` would switch on videoCd and no path would be left.
TEST(Options, PathsAreTheLastTwoArgumentsEvenWhenTheyLookLikeOptions) {
    const Options options = parse({"-m", "1", "-v", "-n"});
    EXPECT_EQ(options.inputPath, "-v");
    EXPECT_EQ(options.outputPath, "-n");
    EXPECT_FALSE(options.videoCd);
}

TEST(Options, HelpAndVersionStandAlone) {
    EXPECT_EQ(parse({"-h"}).action, Options::Action::Help);
    EXPECT_EQ(parse({"--help"}).action, Options::Action::Help);
    EXPECT_EQ(parse({"--version"}).action, Options::Action::Version);
    EXPECT_NE(usageText().find("結束碼"), std::string::npos);
}

// A line that must be refused. `message` is searched for inside the Chinese text, so a row may
// give only the part that matters to it.
struct BadLine {
    std::string name;
    std::vector<std::string> args;
    std::string message; // a piece of the Chinese line
};

class BadLines : public testing::TestWithParam<BadLine> {};

// The parser has to throw: returning normally reaches ADD_FAILURE, and an exception of another
// type is not caught here, so googletest reports it as a failure.
TEST_P(BadLines, AreRefusedWithOneLineNamingOptionAndValue) {
    const BadLine& bad = GetParam();
    try {
        parse(bad.args);
        ADD_FAILURE() << "accepted: " << testing::PrintToString(bad.args);
    } catch (const EncoderError& error) {
        EXPECT_EQ(error.code(), ExitCode::Usage);
        EXPECT_NE(error.chinese().find(bad.message), std::string::npos)
            << error.chinese() << " / expected: " << bad.message;
        // The English text only has to exist; its wording is not pinned, unlike the Chinese one.
        EXPECT_FALSE(error.english().empty());
    }
}

// Numeric rows sit just outside a limit where they can: `-m 5` against 0 to 4, `-s 79` against 80
// to 100000, `-f 6` against 0 to 5. The missing-value rows follow from the paths being set aside
// first: in `-s in out` nothing is left for `-s`, and in `-c 352 in out` only the first of two
// values is. Row names become test names, so they must stay unique.
INSTANTIATE_TEST_SUITE_P(
    Options, BadLines,
    testing::Values(
        BadLine{"NoPaths", {}, "缺少輸入與輸出"}, BadLine{"NoOutput", {"in.avi"}, "缺少輸出檔名"},
        BadLine{"MotionTooHigh", {"-m", "5", "in", "out"}, "-m 的值「5」無效：允許 0 到 4"},
        BadLine{"MotionNegative", {"-m", "-1", "in", "out"}, "-m 的值「-1」"},
        BadLine{"MotionNotANumber", {"-m", "2x", "in", "out"}, "-m 的值「2x」"},
        BadLine{
            "SystemRateTooLow", {"-s", "79", "in", "out"}, "-s 的值「79」無效：允許 80 到 100000"},
        BadLine{"BufferTooLarge", {"-y", "1024", "in", "out"}, "-y 的值「1024」"},
        BadLine{"ClipTooWide", {"-c", "5001", "0", "in", "out"}, "-c 的值「5001」"},
        BadLine{"FrameRateCodeTooHigh", {"-f", "6", "in", "out"}, "-f 的值「6」無效：允許 0 到 5"},
        BadLine{"FrameRateWithVideoCd", {"-v", "-f", "0", "in", "out"}, "-f 不能與 -v 同用"},
        BadLine{"LayerThree", {"-l", "3", "in", "out"}, "-l 的值「3」"},
        BadLine{"Layer2BitrateNotInTheTable",
                {"-a", "100", "in", "out"},
                "-a 的值 100 不是 Layer II 允許的位元率"},
        BadLine{"Layer2BitrateTooHigh", {"-a", "448", "in", "out"}, "-a 的值 448"},
        BadLine{"Layer1BitrateNotInTheTable",
                {"-l", "1", "-a", "48", "in", "out"},
                "-a 的值 48 不是 Layer I 允許的位元率"},
        BadLine{"UnknownOption", {"-x", "in", "out"}, "未知的選項「-x」"},
        BadLine{"OptionTwice", {"-m", "1", "-m", "2", "in", "out"}, "-m 只能出現一次"},
        BadLine{"ValueMissing", {"-s", "in", "out"}, "-s 缺少數值"},
        BadLine{"SecondClipValueMissing", {"-c", "352", "in", "out"}, "-c 缺少數值"},
        BadLine{"EmptyParameterFileName", {"-p", "", "in", "out"}, "參數檔名是空的"},
        BadLine{"SystemRateWithVideoCd", {"-v", "-s", "1200", "in", "out"}, "-s 不能與 -v 同用"},
        BadLine{"VideoOnlyWithVideoCd", {"-v", "-n", "in", "out"}, "-n 不能與 -v 同用"},
        BadLine{"AudioRateWithVideoOnly", {"-n", "-a", "128", "in", "out"}, "-a 不能與 -n 同用"},
        BadLine{"StereoWithVideoOnly", {"-n", "-j", "in", "out"}, "-j 不能與 -n 同用"},
        BadLine{"HelpWithPaths", {"-h", "in", "out"}, "-h 必須單獨使用"},
        BadLine{"EmptyInputName", {"-m", "1", "", "out"}, "輸入檔名是空的"},
        BadLine{"DiscWithoutVideoCd",
                {"--disc", "in", "out"},
                "--disc 製作的是 Video CD 光碟映像，必須與 -v 同用"},
        BadLine{"DiscWithVideoOnly", {"-n", "--disc=80", "in", "out"}, "必須與 -v 同用"},
        BadLine{"DiscLengthNotADisc",
                {"-v", "--disc=75", "in", "out"},
                "--disc 的值「75」無效：光碟長度允許 21, 24, 74, 80, 90, 99"},
        BadLine{"DiscLengthEmpty", {"-v", "--disc=", "in", "out"}, "--disc 的值「」無效"},
        BadLine{"DiscLengthWithUnit", {"-v", "--disc=80min", "in", "out"}, "--disc 的值「80min」"},
        BadLine{"DiscTwice", {"-v", "--disc", "--disc=21", "in", "out"}, "--disc 只能出現一次"},
        BadLine{
            "ValueOnFlag", {"-v", "--overwrite=yes", "in", "out"}, "未知的選項「--overwrite=yes」"},
        BadLine{"DiscGluedToLength", {"-v", "--disc80", "in", "out"}, "未知的選項「--disc80」"},
        BadLine{
            "SubtitlesWithoutValue", {"--subtitles", "in", "out"}, "--subtitles 需要用 = 接上值"},
        BadLine{"SubtitlesEmpty", {"--subtitles=", "in", "out"}, "--subtitles 需要用 = 接上值"},
        BadLine{"TvSystemUnknown",
                {"-v", "--tv=secam", "in", "out"},
                "--tv 的值「secam」無效：允許 pal, ntsc"},
        BadLine{"TvSystemUpperCase", {"-v", "--tv=PAL", "in", "out"}, "--tv 的值「PAL」無效"},
        BadLine{"TvSystemWithoutValue", {"-v", "--tv", "in", "out"}, "例如 --tv=pal 或 --tv=ntsc"},
        BadLine{"TvSystemWithoutVideoCd", {"--tv=pal", "in", "out"}, "--tv 選的是 Video CD"},
        // --make-disc is found past another option's separate value, never taken as a run.
        BadLine{"MakeDiscAfterAText",
                {"-p", "=p", "--make-disc", "a.mpg", "disc"},
                "-p 不能與 --make-disc 同用"},
        BadLine{"MakeDiscAfterANumber",
                {"-m", "2", "--make-disc", "a.mpg", "disc"},
                "-m 不能與 --make-disc 同用"},
        BadLine{"ChaptersWithoutValue",
                {"-v", "--disc", "--chapters", "in", "out"},
                "--chapters 需要用 = 接上值"},
        BadLine{"ChaptersNegative",
                {"-v", "--disc", "--chapters=-1", "in", "out"},
                "--chapters 的值「-1」無效"},
        BadLine{"SubtitlesAndNone",
                {"--subtitles=1", "--no-subtitles", "in", "out"},
                "--subtitles 與 --no-subtitles 不能同用"}),
    test::RowName());

// The arguments are kbit/s and the number of channels. Layer II keeps its lowest rates for mono
// and its highest for two channels: 32 passes only with one channel, 384 is tested with two, and
// 224 is already too much for one.
TEST(Options, Layer2BitrateDependsOnChannelMode) {
    EXPECT_TRUE(layer2BitrateAllowed(32, 1));
    EXPECT_FALSE(layer2BitrateAllowed(32, 2));
    EXPECT_TRUE(layer2BitrateAllowed(192, 1));
    EXPECT_FALSE(layer2BitrateAllowed(224, 1));
    EXPECT_TRUE(layer2BitrateAllowed(384, 2));
    EXPECT_FALSE(layer2BitrateAllowed(80, 2));
}

} // namespace
} // namespace velmora::encoder
