// Subtitles burned into the picture by the real velmora1, read back with OCR: each row a
// fixture, the options, and the text that must and must not show before, within and after cues.
#include "tests/encoder/dvd_subtitle_fixture.h"
#include "tests/encoder/media_checks.h"
#include "tests/encoder/shared_fixtures.h"
#include "tests/support/process.h"
#include "tests/support/row_name.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>

namespace velmora::encoder::test {
namespace {

namespace fs = std::filesystem;
using velmora::test::PrintTo;
using velmora::test::ProcessResult;
using velmora::test::runProcess;

fs::path gFixtures;

// Two cues with a gap, in a clip of four seconds.
constexpr const char* kSubRip = "1\n00:00:01,000 --> 00:00:02,000\n字幕測試\n\n"
                                "2\n00:00:02,600 --> 00:00:03,400\n第二句台詞\n";
// Characters that Simplified and Traditional Chinese write alike, for the GB18030 file.
constexpr const char* kSubRipSimplified = "1\n00:00:01,000 --> 00:00:02,000\n中文字幕\n\n"
                                          "2\n00:00:02,600 --> 00:00:03,400\n中文字幕\n";
constexpr const char* kStyled =
    "[Script Info]\nScriptType: v4.00+\nPlayResX: 384\nPlayResY: 288\n\n"
    "[V4+ Styles]\nFormat: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, "
    "OutlineColour, BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, "
    "Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\n"
    "Style: Default,AR PL UMing TW,28,&H00FFFFFF,&H00FFFFFF,&H00000000,&H00000000,0,0,0,0,100,"
    "100,0,0,1,2,0,2,20,20,30,1\n\n"
    "[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
    "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,字幕測試\n"
    "Dialogue: 0,0:00:02.60,0:00:03.40,Default,,0,0,0,,第二句台詞\n";
// The same file with its lines at the top of the picture (alignment 8).
const std::string kStyledAtTop = [] {
    std::string text = kStyled;
    text.replace(text.find(",2,20,20,30,"), 12, ",8,20,20,30,");
    return text;
}();
// Two DVD cues on a 640x360 frame: a line at the bottom, then one at the top left.
const std::vector<DvdCue> kDvdCues{{1.0, 2.0, 220, 280, 200, 40}, {2.6, 3.4, 120, 40, 160, 40}};
// The arrow of the second timing line lost a dash.
constexpr const char* kBadTiming = "1\n00:00:01,000 --> 00:00:02,000\n字幕測試\n\n"
                                   "2\n00:00:02,600 -> 00:00:03,400\n第二句台詞\n";

void writeText(const fs::path& path, const std::string& utf8, const std::string& charset = {},
               const std::string& mark = {}) {
    std::string bytes = utf8;
    if (!charset.empty()) {
        const fs::path plain = path.string() + ".utf8";
        std::ofstream(plain, std::ios::binary) << utf8;
        const ProcessResult converted =
            runProcess({"iconv", "-f", "UTF-8", "-t", charset, plain.string()});
        ASSERT_EQ(converted.exitCode, 0) << converted.err;
        fs::remove(plain);
        bytes = converted.out;
    }
    std::ofstream(path, std::ios::binary) << mark << bytes;
}

class Fixtures : public testing::Environment {
public:
    void SetUp() override {
        shared_.emplace("subtitles");
        gFixtures = shared_->path();
        if (!shared_->toMake()) {
            return;
        }
        // A dark picture, as under most subtitles, so OCR sees only the burned text.
        const std::string dark = "color=c=0x183048:size=640x360:duration=4:rate=";
        writeText(gFixtures / "track.srt", kSubRip);
        makeFixture(gFixtures,
                    {"-f", "lavfi", "-i", dark + "25", "-i", (gFixtures / "track.srt").string(),
                     "-map", "0", "-map", "1", "-c:v", "mpeg4", "-c:s", "srt", "-metadata:s:s:0",
                     "language=chi", "-disposition:s:0", "default", "track.mkv"});
        // An AVI at 15 fps, converted to 29.97, with a Big5 file beside it.
        fs::create_directories(gFixtures / "beside");
        makeFixture(gFixtures,
                    {"-f", "lavfi", "-i", dark + "15", "-c:v", "mpeg4", "beside/film.avi"});
        writeText(gFixtures / "beside/film.srt", kSubRip, "CP950");
        // The Big5 file's bytes copied into a track unconverted, as Matroska should not hold.
        makeFixture(gFixtures,
                    {"-f", "lavfi", "-i", dark + "25", "-i",
                     (gFixtures / "beside/film.srt").string(), "-map", "0", "-map", "1", "-c:v",
                     "mpeg4", "-c:s", "copy", "-disposition:s:0", "default", "big5-track.mkv"});
        makeFixture(gFixtures, {"-f", "lavfi", "-i", dark + "25", "-c:v", "mpeg4", "plain.avi"});
        writeText(gFixtures / "utf16.srt", kSubRip, "UTF-16LE", "\xFF\xFE");
        writeText(gFixtures / "gb.srt", kSubRipSimplified, "GB18030");
        writeText(gFixtures / "styled.ass", kStyled, {}, "\xEF\xBB\xBF");
        writeText(gFixtures / "top.Ass", kStyledAtTop);
        writeText(gFixtures / "bad.srt", kBadTiming);
        makeFixture(gFixtures, {"-f", "lavfi", "-i", dark + "25", "-c:v", "mpeg4", "dark.mkv"});
        muxDvdSubtitles(gFixtures / "dark.mkv", gFixtures / "pictures.mkv", 640, 360, kDvdCues,
                        true);
        muxDvdSubtitles(gFixtures / "dark.mkv", gFixtures / "unmarked.mkv", 640, 360, kDvdCues,
                        false);
        makeFixture(gFixtures,
                    {"-i", (gFixtures / "unmarked.mkv").string(), "-i",
                     (gFixtures / "track.srt").string(), "-map", "0:v", "-map", "1", "-map", "0:s",
                     "-c:v", "copy", "-c:s:0", "srt", "-c:s:1", "copy", "two-tracks.mkv"});
    }

    void TearDown() override { shared_.reset(); }

private:
    std::optional<SharedFixtures> shared_;
};

const testing::Environment* const kFixtures = testing::AddGlobalTestEnvironment(new Fixtures);

struct Sight {
    double seconds;
    std::string text; // empty: no subtitle
    bool top = false; // read the top third of the picture, not the bottom
};
const std::vector<Sight> kTwoCues{
    {0.5, ""}, {1.5, "字幕測試"}, {2.3, ""}, {3.0, "第二句台詞"}, {3.7, ""}};

struct Case {
    std::string name;
    std::vector<std::string> options; // "{fixtures}/" starts a fixture's path
    std::string input;
    int exitCode;
    std::string message; // a piece of stderr: the note, or the refusal
    std::vector<Sight> sights;
};

std::vector<Case> cases() {
    return {
        {"Video CD from an MKV with a default Chinese SRT track",
         {"-v"},
         "track.mkv",
         0,
         "燒入字幕：輸入的第 1 條字幕軌（subrip，chi）",
         kTwoCues},
        {"Video CD from a 15 fps AVI with a Big5 file beside it, under -e",
         {"-v", "-e"},
         "beside/film.avi",
         0,
         "（Big5 編碼）",
         kTwoCues},
        {"Video CD from an MKV with a Big5 SRT track copied in unconverted",
         {"-v"},
         "big5-track.mkv",
         0,
         "燒入字幕：輸入的第 1 條字幕軌（subrip）（Big5 編碼）",
         kTwoCues},
        {"system stream with a UTF-16 file",
         {"--subtitles={fixtures}/utf16.srt"},
         "plain.avi",
         0,
         "（UTF-16 編碼）",
         kTwoCues},
        {"Video CD with a GB18030 file",
         {"-v", "--subtitles={fixtures}/gb.srt"},
         "plain.avi",
         0,
         "（GB18030 編碼）",
         {{0.5, ""}, {1.5, "中文字幕"}, {3.0, "中文字幕"}}},
        {"Video CD with an ASS file in its own style",
         {"-v", "--subtitles={fixtures}/styled.ass"},
         "plain.avi",
         0,
         "styled.ass",
         kTwoCues},
        // The extension's case does not decide whether the file's own style holds.
        {"Video CD with an ASS file named .Ass in its own place",
         {"-v", "--subtitles={fixtures}/top.Ass"},
         "plain.avi",
         0,
         "top.Ass",
         {{1.5, "字幕測試", true}, {1.5, ""}}},
        {"no subtitles leaves the default track out",
         {"-v", "--no-subtitles"},
         "track.mkv",
         0,
         "依要求不燒入字幕：略過輸入的第 1 條字幕軌",
         {{1.5, ""}}},
        {"a track the input does not have is refused",
         {"-v", "--subtitles=2"},
         "track.mkv",
         1,
         "沒有第 2 條字幕軌：只有第 1 到 1 條",
         {}},
        {"a malformed timing line is refused with its line",
         {"-v", "--subtitles={fixtures}/bad.srt"},
         "plain.avi",
         1,
         "bad.srt 第 6 行：「00:00:02,600 -> 00:00:03,400」不是時間行",
         {}},
    };
}

// OCR misreads a stroke-heavy character now and then at these sizes, so a cue counts as read
// when three quarters of its characters are; the two cues share none.
bool reads(const std::string& seen, const std::string& expected) {
    if (expected.empty() || seen.empty()) {
        return seen == expected;
    }
    int characters = 0;
    int found = 0;
    for (std::size_t i = 0; i < expected.size();) {
        std::size_t length = 1;
        while (i + length < expected.size() && (expected[i + length] & 0xC0) == 0x80) {
            ++length;
        }
        ++characters;
        found += seen.find(expected.substr(i, length)) != std::string::npos ? 1 : 0;
        i += length;
    }
    return found * 4 >= characters * 3;
}

class SubtitleCases : public testing::TestWithParam<Case> {};

TEST_P(SubtitleCases, BurnTheRightTextAtTheRightTimes) {
    const Case& c = GetParam();
    const fs::path output =
        gFixtures / ("out-" + velmora::test::RowName::identifier(c.name) + ".mpg");
    std::vector<std::string> argv{VELMORA1, "--overwrite"};
    for (std::string option : c.options) {
        if (const auto at = option.find("{fixtures}/"); at != std::string::npos) {
            option.replace(at, std::string_view("{fixtures}/").size(), gFixtures.string() + "/");
        }
        argv.push_back(option);
    }
    argv.push_back((gFixtures / c.input).string());
    argv.push_back(output.string());
    fs::remove(output);
    const ProcessResult run = runProcess(argv);
    ASSERT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(fs::exists(output), c.exitCode == 0);
    for (const Sight& sight : c.sights) {
        const std::string seen = subtitleTextAt(output, sight.seconds, sight.top);
        EXPECT_TRUE(reads(seen, sight.text)) << "at " << sight.seconds << " s OCR read \"" << seen
                                             << "\", not \"" << sight.text << "\"";
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, SubtitleCases, testing::ValuesIn(cases()), velmora::test::RowName());

// Where the source lands in the output: the columns of the 640x360 source kept, and the band of
// the output's height its rows fill.
struct Landing {
    int cropX = 0;
    int cropWidth = 640;
    double top = 0;
    double height = 1;
};

struct PictureCase {
    std::string name;
    std::vector<std::string> options;
    std::string input;
    std::string message;
    Landing landing;
};

class PictureSubtitleCases : public testing::TestWithParam<PictureCase> {};

// Each cue's block is bright in its place on the output while it is shown and dark at every
// other time, its inner half measured so that scaling's soft edges do not count.
TEST_P(PictureSubtitleCases, LandWhereTheSourceLandsAtTheRightTimes) {
    const PictureCase& c = GetParam();
    const fs::path output =
        gFixtures / ("out-" + velmora::test::RowName::identifier(c.name) + ".mpg");
    std::vector<std::string> argv{VELMORA1, "--overwrite"};
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    argv.push_back((gFixtures / c.input).string());
    argv.push_back(output.string());
    const ProcessResult run = runProcess(argv);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    for (const double seconds : {0.5, 1.5, 2.3, 3.0, 3.7}) {
        const GreyPicture picture = greyPictureAt(output, seconds);
        for (const DvdCue& cue : kDvdCues) {
            const double toX = static_cast<double>(picture.width) / c.landing.cropWidth;
            const double toY = c.landing.height * picture.height / 360;
            const int x = static_cast<int>((cue.x - c.landing.cropX + cue.width / 4.0) * toX);
            const int y =
                static_cast<int>(c.landing.top * picture.height + (cue.y + cue.height / 4.0) * toY);
            const double luma = picture.mean(x, y, static_cast<int>(cue.width / 2.0 * toX),
                                             static_cast<int>(cue.height / 2.0 * toY));
            const bool shown = seconds >= cue.start && seconds < cue.end;
            EXPECT_TRUE(shown ? luma > 150 : luma >= 0 && luma < 100)
                << "at " << seconds << " s the block of the cue from " << cue.start
                << " s measures " << luma << " at " << x << "," << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, PictureSubtitleCases,
    testing::Values(PictureCase{"letterboxed Video CD from a default DVD track",
                                {"-v"},
                                "pictures.mkv",
                                "燒入字幕：輸入的第 1 條字幕軌（dvd_subtitle，chi）",
                                {0, 640, 1.0 / 8, 3.0 / 4}},
                    PictureCase{"system stream with the DVD track picked by number",
                                {"--subtitles=2"},
                                "two-tracks.mkv",
                                "燒入字幕：輸入的第 2 條字幕軌（dvd_subtitle",
                                {}},
                    PictureCase{"system stream clipped to 4:3 with -c",
                                {"-c", "480", "0"},
                                "pictures.mkv",
                                "dvd_subtitle",
                                {80, 480, 0, 1}}),
    velmora::test::RowName());

} // namespace
} // namespace velmora::encoder::test
