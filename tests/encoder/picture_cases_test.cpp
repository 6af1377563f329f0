// The real velmora1 on sources stored turned, in other colour matrices, full range and HDR: each
// row decodes the output as an MPEG-1 player does (BT.601) and finds the red corner where the
// source shows it, in the source's red.
#include "tests/encoder/media_checks.h"
#include "tests/encoder/shared_fixtures.h"
#include "tests/support/process.h"
#include "tests/support/row_name.h"

#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>

namespace velmora::encoder::test {
namespace {

namespace fs = std::filesystem;
using namespace velmora::test;
using velmora::test::PrintTo;

// Set by Fixtures::SetUp and empty until then. The rows of cases() are built earlier, when the
// tests are registered, so they hold bare file names and fixture() adds the folder while a test
// runs.
fs::path gFixtures;

std::string fixture(const std::string& name) {
    return (gFixtures / name).string();
}

// Blue with a red top-left quarter, as RGB.
std::string redCorner(const std::string& size) {
    // 25 pictures a second for 0.4 s make 10 pictures. drawbox starts at 0,0 by default, so half
    // the width and half the height cover the top-left quarter. Ending in gbrp leaves the
    // conversion to YUV to the filter that follows, where the matrix is chosen.
    return "color=c=blue:s=" + size + ":r=25:d=0.4,drawbox=w=iw/2:h=ih/2:c=red:t=fill,format=gbrp";
}

// An HDR source in 10-bit HEVC: the picture's colours in BT.2020 with `transfer`.
void makeHdr(const std::string& transfer, const std::string& name) {
    // The transfer is given twice on purpose: zscale converts the samples, and the -color options
    // write the tags that tell a reader how to interpret them. If the two disagreed, the expected
    // colours would be wrong.
    makeFixture(gFixtures, {"-f", "lavfi", "-i", redCorner("320x240"), "-vf",
                            "zscale=tin=bt709:pin=bt709:min=gbr:t=" + transfer +
                                ":p=bt2020:m=bt2020nc:r=tv,format=yuv420p10le",
                            "-c:v", "libx265", "-preset", "ultrafast", "-x265-params",
                            "log-level=error", "-color_trc", transfer, "-color_primaries", "bt2020",
                            "-colorspace", "bt2020nc", name});
}

class Fixtures : public testing::Environment {
public:
    void SetUp() override {
        // Held in an optional so that the folder is made here and not while static objects are
        // being initialised.
        shared_.emplace("pictures");
        gFixtures = shared_->path();
        // The path is published above in either case. When nothing has to be made, the sources in
        // the folder are used as they are.
        if (!shared_->toMake()) {
            return;
        }
        // The matrix and range convert the samples, while the tags are passed separately. This
        // lets a source be stored in BT.709 without saying so. A low -qp keeps coding loss small
        // beside the tolerance of the checks.
        const auto h264 = [](const std::string& size, const std::string& matrix,
                             const std::string& range, std::vector<std::string> tags,
                             const std::string& name) {
            std::vector<std::string> args{
                "-f",
                "lavfi",
                "-i",
                redCorner(size),
                "-vf",
                "scale=out_color_matrix=" + matrix + ":out_range=" + range + ",format=yuv420p",
                "-c:v",
                "libx264",
                "-preset",
                "ultrafast",
                "-qp",
                "10"};
            args.insert(args.end(), tags.begin(), tags.end());
            // The output name goes last because ffmpeg applies options to the file that follows
            // them.
            args.push_back(name);
            makeFixture(gFixtures, args);
        };
        h264("320x240", "bt601", "tv", {"-colorspace", "smpte170m"}, "sd.mp4");
        h264("1280x720", "bt709", "tv",
             {"-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709"},
             "hd709.mp4");
        // Same samples as hd709.mp4 but without tags, so the encoder has to choose the matrix by
        // itself.
        h264("1280x720", "bt709", "tv", {}, "hd.mp4");
        h264("320x240", "bt601", "pc", {"-colorspace", "smpte170m", "-color_range", "pc"},
             "full.mp4");
        // A display matrix as phones write it.
        for (const char* turn : {"90", "180", "270"}) {
            // With -c copy the stored pictures stay unturned and only the metadata changes. sd.mp4
            // must exist already.
            makeFixture(gFixtures,
                        {"-i", fixture("sd.mp4"), "-c", "copy", "-metadata:s:v",
                         std::string("rotate=") + turn, std::string("sd") + turn + ".mp4"});
        }
        // Made from hd709.mp4 above, so it has to come after it.
        makeFixture(gFixtures, {"-i", fixture("hd709.mp4"), "-c", "copy", "-metadata:s:v",
                                "rotate=90", "hd709_90.mp4"});
        makeHdr("arib-std-b67", "hlg.mp4");
        makeHdr("smpte2084", "pq.mp4");
    }

    // Lets go of the folder after the last test, ahead of the destruction of static objects.
    void TearDown() override { shared_.reset(); }

private:
    std::optional<SharedFixtures> shared_;
};

// Registered during static initialisation, so no main() of its own is needed. GoogleTest takes
// ownership of the pointer and deletes it.
const testing::Environment* const kFixtures = testing::AddGlobalTestEnvironment(new Fixtures);

// The order is relied on: the test compares the value with an index whose low bit means right and
// whose high bit means bottom.
enum class Corner { TopLeft, TopRight, BottomLeft, BottomRight };

struct Case {
    std::string name;
    std::string input;
    std::vector<std::string> args; // before input and output
    int width;
    int height;
    Corner red;
    bool hdr = false;      // tone-mapped: the colours only near the source's
    std::string note = {}; // a piece of stderr; empty: none wanted
    // The same width is assumed on both sides, and the checks leave two columns free beside the
    // picture.
    int barWidth = 0;      // black bars left and right of the picture
};

// Within this many levels of the pure colour; tone mapping moves colours further.
constexpr double kSdrLevels = 5;
// A channel wanted at 255 passes down to 195, which still tells red from blue.
constexpr double kHdrLevels = 60;

void expectColour(const Rgb& seen, const Rgb& wanted, double levels, const std::string& where) {
    EXPECT_NEAR(seen.red, wanted.red, levels) << where;
    EXPECT_NEAR(seen.green, wanted.green, levels) << where;
    EXPECT_NEAR(seen.blue, wanted.blue, levels) << where;
}

std::vector<Case> cases() {
    const std::vector<std::string> stream{"-n", "-s", "4000", "-y", "0"};
    // A quarter turn counterclockwise moves the top-left corner to the bottom left, which is where
    // the rows turned by 90 expect red; 270 brings it to the top right. Quarter turns also swap
    // width and height, 320x240 becoming 240x320.
    const std::string turned = "已轉為播放器顯示的方向";
    return {
        {"BT.601 SD upright", "sd.mp4", stream, 320, 240, Corner::TopLeft},
        {"BT.601 SD turned 90", "sd90.mp4", stream, 240, 320, Corner::BottomLeft, false, turned},
        {"BT.601 SD turned 180", "sd180.mp4", stream, 320, 240, Corner::BottomRight, false, turned},
        {"BT.601 SD turned 270", "sd270.mp4", stream, 240, 320, Corner::TopRight, false, turned},
        {"tagged BT.709 HD", "hd709.mp4", stream, 1280, 720, Corner::TopLeft},
        {"untagged HD is BT.709", "hd.mp4", stream, 1280, 720, Corner::TopLeft},
        {"full range", "full.mp4", stream, 320, 240, Corner::TopLeft},
        {"tagged BT.709 HD turned 90 like a phone", "hd709_90.mp4", stream, 720, 1280,
         Corner::BottomLeft, false, turned},
        {"HLG is tone-mapped", "hlg.mp4", stream, 320, 240, Corner::TopLeft, true, "HDR（HLG"},
        {"PQ is tone-mapped", "pq.mp4", stream, 320, 240, Corner::TopLeft, true, "HDR（PQ"},
        {"clip as shown",
         "sd90.mp4",
         {"-n", "-c", "200", "300"},
         200,
         300,
         Corner::BottomLeft,
         false,
         turned},
        // 3:4 in the 4:3 picture: 198 of 352 columns, from column 76.
        {"portrait to a Video CD gets bars at the sides",
         "sd90.mp4",
         {"-v", "-m", "0"},
         352,
         288,
         Corner::BottomLeft,
         false,
         turned,
         76},
    };
}

class PictureCases : public testing::TestWithParam<Case> {};

TEST_P(PictureCases, ShowTheRedCornerWhereTheSourceDoes) {
    const Case& c = GetParam();
    // A folder for each row keeps the outputs apart. The row names contain blanks and dots, so
    // identifier() makes them fit for a folder name.
    const fs::path folder = gFixtures / ("case-" + RowName::identifier(c.name));
    fs::create_directories(folder);
    const fs::path output = folder / "out.mpg";
    // An out.mpg may remain from an earlier run in the same folder; --overwrite keeps that from
    // failing the case.
    std::vector<std::string> argv{VELMORA1, "--overwrite"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    argv.push_back(fixture(c.input));
    argv.push_back(output.string());
    const ProcessResult run = runProcess(argv);
    // Without a successful run there is no picture to decode, so the test stops here and shows
    // what the program wrote to stderr.
    ASSERT_EQ(run.exitCode, 0) << run.err;
    if (!c.note.empty()) {
        EXPECT_NE(run.err.find(c.note), std::string::npos) << run.err;
    }
    const RgbPicture picture = firstPictureRgb(output);
    // Sizes are asserted first, because the areas sampled below are computed from them.
    ASSERT_EQ(picture.width, c.width);
    ASSERT_EQ(picture.height, c.height);
    const int left = c.barWidth;
    // For the Video CD row this is 352 - 2 * 76 = 200, two columns more than the picture's 198.
    // The samples lie far enough inside not to notice.
    const int width = c.width - 2 * c.barWidth;
    const double levels = c.hdr ? kHdrLevels : kSdrLevels;
    const std::string names[] = {"top left", "top right", "bottom left", "bottom right"};
    // Corners run 0 to 3, with corner % 2 choosing the column and corner / 2 the row. For 320x240
    // and corner 3 the sample starts at 160 + 40 = 200 and 120 + 30 = 150 and measures 80x60, half
    // the quarter each way.
    for (int corner = 0; corner < 4; ++corner) {
        // The middle of the corner's quarter, away from its edges.
        const Rgb seen =
            picture.mean(left + (corner % 2) * width / 2 + width / 8,
                         (corner / 2) * c.height / 2 + c.height / 8, width / 4, c.height / 4);
        const bool red = corner == static_cast<int>(c.red);
        expectColour(seen, red ? Rgb{255, 0, 0} : Rgb{0, 0, 255}, levels, names[corner]);
    }
    if (c.barWidth > 0) {
        // Two columns next to the picture are left out, since coding blurs that edge. With bars of
        // 76 the areas are columns 0 to 73 and 278 to 351.
        expectColour(picture.mean(0, 0, c.barWidth - 2, c.height), {0, 0, 0}, kSdrLevels,
                     "left bar");
        expectColour(picture.mean(c.width - c.barWidth + 2, 0, c.barWidth - 2, c.height), {0, 0, 0},
                     kSdrLevels, "right bar");
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, PictureCases, testing::ValuesIn(cases()), RowName());

} // namespace
} // namespace velmora::encoder::test
