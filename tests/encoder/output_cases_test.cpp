// The real velmora1 on inputs that once gave unplayable output or a needless refusal: each case
// a row of fixture, options and what the written file must show (ffprobe, the MPEG-1 headers,
// levels, pictures and vcdimager).
#include "tests/encoder/media_checks.h"
#include "tests/encoder/shared_fixtures.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/row_name.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

namespace velmora::encoder::test {
namespace {

namespace fs = std::filesystem;
using namespace velmora::test;
using velmora::test::PrintTo;

// Set by Fixtures::SetUp, so it is empty while the table of cases is built. Anything that runs
// earlier than a test body must name a fixture through the "{fixtures}/" prefix instead of calling
// fixture().
fs::path gFixtures;

// A googletest environment: SetUp runs once before the first test and TearDown once after the
// last. It prepares the source clips and parameter files that the rows share, and points gFixtures
// at their folder.
class Fixtures : public testing::Environment {
public:
    void SetUp() override {
        shared_.emplace("cases");
        gFixtures = shared_->path();
        // gFixtures is assigned before this return because the tests need the path even when the
        // files are already there and nothing has to be made.
        if (!shared_->toMake()) {
            return;
        }
        // Silent sources: a screen-recording-like PAL clip narrower than 4:3, a portrait NTSC
        // one.
        makeFixture(gFixtures, {"-f", "lavfi", "-i", "testsrc2=size=352x288:rate=25:duration=2",
                                "-c:v", "mpeg4", "-q:v", "3", "silent_pal.avi"});
        // At 240x320 and 30000/1001 pictures a second this clip is taller than it is wide and has
        // no audio, so a Video CD of it needs the NTSC height, bars at the sides and an added
        // sound track all at once.
        makeFixture(gFixtures,
                    {"-f", "lavfi", "-i", "testsrc2=size=240x320:rate=30000/1001:duration=2",
                     "-c:v", "mpeg4", "-q:v", "3", "silent_portrait_ntsc.avi"});
        // A mono tone at a known level, and a stereo NTSC clip.
        makeFixture(gFixtures,
                    {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=2", "-f", "lavfi",
                     "-i", "sine=frequency=440:sample_rate=44100:duration=2", "-ac", "1", "-c:v",
                     "mpeg4", "-q:v", "3", "-c:a", "pcm_s16le", "mono.avi"});
        makeFixture(gFixtures,
                    {"-f", "lavfi", "-i", "testsrc2=size=640x480:rate=30000/1001:duration=2", "-f",
                     "lavfi", "-i", "sine=frequency=300:sample_rate=48000:duration=2", "-ac", "2",
                     "-c:v", "mpeg4", "-q:v", "3", "-c:a", "pcm_s16le", "ntsc.avi"});
        // Odd sides (testsrc, not testsrc2, keeps them).
        makeFixture(gFixtures, {"-f", "lavfi", "-i", "testsrc=size=721x405:rate=25:duration=1",
                                "-c:v", "mpeg4", "odd.avi"});
        // Large pictures: 4K for the buffer rules, noisy 720p for a rate that cannot keep up.
        makeFixture(gFixtures, {"-f", "lavfi", "-i", "testsrc2=size=3840x2160:rate=25:duration=0.2",
                                "-c:v", "mpeg4", "-q:v", "8", "uhd.avi"});
        // The noise is temporal (allf=t), so it changes from picture to picture and motion
        // prediction cannot remove it. That keeps the cost of each picture high enough to overrun
        // 400 kbit/s.
        makeFixture(gFixtures, {"-f", "lavfi", "-i",
                                "testsrc2=size=1280x720:rate=25:duration=1,noise=alls=30:allf=t",
                                "-c:v", "mpeg4", "-q:v", "4", "noisy_hd.avi"});
        writeParameterFiles();
    }

    void TearDown() override { shared_.reset(); }

private:
    // Writes the files that rows pass with -p. Each holds just the keys its row is about, so a
    // difference in the output can be put down to those keys.
    static void writeParameterFiles() {
        // Binary mode keeps the bytes exactly as given. The Notepad file depends on it, since its
        // byte order mark and CRLF line ends are what is being tested.
        const auto write = [](const std::string& name, const std::string& text) {
            std::ofstream(gFixtures / name, std::ios::binary) << text;
        };
        // Builds the 64 weights as "8 20 20 ...": one 8 and then 63 times 20. The first is 8
        // because MPEG-1 fixes the weight of the intra DC coefficient at 8. The same text serves
        // for the inter matrix.
        std::string matrix = "8";
        for (int i = 1; i < 64; ++i) {
            matrix += " 20";
        }
        write("gop.par", "gop_size = 6\nb_frames = 0\n");
        write("closed.par", "# the README's own example\ngop_size = 25\nb_frames = 2\nqmax = "
                            "24\nclosed_gop = yes\n");
        // Equal qmin and qmax leave rate control no choice of quantiser: everything is coded at
        // 31, the coarsest MPEG-1 has. The next file confines it to the other end of the scale, 1
        // to 2.
        write("coarse.par", "qmin = 31\nqmax = 31\n");
        write("fine.par", "qmin = 1\nqmax = 2\n");
        write("qmin1.par", "qmin = 1\n");
        write("qmin2.par", "qmin = 2\n");
        write("range.par", "me_range = 8\n");
        write("matrices.par", "intra_matrix = " + matrix + "\ninter_matrix = " + matrix + "\n");
        // The same two settings as gop.par behind a UTF-8 byte order mark and with CRLF line ends,
        // so the picture types must come out the same as for that file.
        write("notepad.par", "\xEF\xBB\xBFgop_size = 6\r\nb_frames = 0\r\n");
    }

    // Optional so that the folder is taken in SetUp and given up in TearDown, not when this object
    // is constructed during static initialisation.
    std::optional<SharedFixtures> shared_;
};

// Initialising this constant is what registers the environment before the tests start. Googletest
// takes ownership of the object, so nothing here deletes it.
const testing::Environment* const kFixtures = testing::AddGlobalTestEnvironment(new Fixtures);

// Full path of a shared file. Valid only once SetUp has run; before that the result would be a
// bare relative name.
std::string fixture(const std::string& name) {
    return (gFixtures / name).string();
}

// The size of the NTSC fixture at -s 8000 with a parameter file, as the qmin rows compare.
std::uintmax_t sizeAtHighRate(const std::string& parameters, const fs::path& folder) {
    // The parameter file's name goes into the output's, as in "fine.par.mpg", so this second
    // encode does not overwrite the row's own "coarse.mpg" in the same folder.
    const fs::path out = folder / (parameters + ".mpg");
    // The options must stay equal to those of the rows that compare with this size. Then the
    // parameter file is the one thing that differs between the two encodes.
    const ProcessResult run = runProcess({VELMORA1, "-s", "8000", "-y", "0", "-p",
                                          fixture(parameters), fixture("ntsc.avi"), out.string()});
    // EXPECT rather than ASSERT, because googletest's ASSERT macros return without a value and
    // this function returns a size. If no file was written, file_size throws and the test fails
    // there.
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return fs::file_size(out);
}

// Duration in seconds of one stream, named as ffprobe selects it ("a:0", "v:0"), or -1 when
// ffprobe lists no duration for it.
double durationOf(const fs::path& file, const std::string& stream) {
    const auto values = probe(file, stream, "stream=duration");
    return values.count("duration") != 0 ? std::stod(values.at("duration")) : -1;
}

// Video CD checks shared by every -v row: the fixed streams, audio as long as the video, no
// late packet, and a disc image that vcdimager builds without a single warning.
void expectVideoCd(const fs::path& output, const ProcessResult& run, const std::string& height) {
    EXPECT_EQ(run.err.find("晚於解碼時間"), std::string::npos) << run.err;
    const auto video = probe(output, "v:0", "stream=width,height");
    EXPECT_EQ(video.at("width"), "352");
    EXPECT_EQ(video.at("height"), height);
    const auto audio = probe(output, "a:0", "stream=codec_name,sample_rate,channels,bit_rate");
    // Returns from this function when there is no audio, so that the at() calls below do not throw
    // on an empty map and hide the real cause.
    ASSERT_FALSE(audio.empty()) << "no audio stream";
    EXPECT_EQ(audio.at("codec_name"), "mp2");
    EXPECT_EQ(audio.at("sample_rate"), "44100");
    EXPECT_EQ(audio.at("channels"), "2");
    EXPECT_EQ(audio.at("bit_rate"), "224000");
    // The two streams cannot end at exactly the same moment: an mp2 frame of 1152 samples lasts 26
    // ms at 44100 Hz, and a picture 33 or 40 ms. A tenth of a second allows for a few such units.
    EXPECT_NEAR(durationOf(output, "a:0"), durationOf(output, "v:0"), 0.1);
    const VcdImage image = makeVideoCd(output, output.parent_path());
    EXPECT_TRUE(image.ok) << image.log;
    // Warnings are looked for in the log separately from ok, because the log holds them as well as
    // errors.
    EXPECT_EQ(image.log.find("WARN"), std::string::npos) << image.log;
}

// -80 dBFS is one ten-thousandth of full scale, about three steps of a 16-bit sample. The loop
// covers the channels it finds, so call expectVideoCd first: that is what establishes that an
// audio stream exists.
void expectSilence(const fs::path& output) {
    for (double level : channelRmsDb(output)) {
        EXPECT_LT(level, -80.0);
    }
}

// Each channel of the output at the mono source's own level (mp2 costs a few tenths of a dB).
void expectSourceLevelOnBothChannels(const fs::path& output) {
    const std::vector<double> source = channelRmsDb(fixture("mono.avi"));
    const std::vector<double> levels = channelRmsDb(output);
    // The fixture must really have one channel, or the comparison would not be about doubling
    // mono. This also guards source[0] below.
    ASSERT_EQ(source.size(), 1u);
    ASSERT_EQ(levels.size(), 2u);
    for (double level : levels) {
        // Spreading one channel over two at equal power would lower each by 3 dB, well outside
        // this tolerance, so the check tells a plain copy from a panned one.
        EXPECT_NEAR(level, source[0], 0.5);
    }
}

// The bars left and right of a 352x288 source letterboxed into 4:3: 14 and 16 pixels of black
// (the picture's offset stays even for the chroma planes), the picture itself between them.
void expectCleanSideBars(const fs::path& output) {
    // Where 14 and 16 come from: 352x288 is 1.222 wide for its height, so inside 4:3 it fills 322
    // of the 352 columns. The 30 left over would split 15 and 15; the even offset makes that 14 on
    // the left, the picture ends before column 336, and 16 remain.
    const std::string grey = firstPictureGrey(output);
    constexpr int kWidth = 352;
    constexpr int kHeight = 288;
    ASSERT_EQ(grey.size(), static_cast<std::size_t>(kWidth * kHeight));
    // Gives the brightest sample and the mean of one column. Bars are judged by the brightest, so
    // a single stray sample fails them; the picture is judged by its mean, since it may well
    // contain dark samples.
    const auto column = [&](int x) {
        int brightest = 0;
        long sum = 0;
        for (int y = 0; y < kHeight; ++y) {
            // The cast matters where char is signed: a sample of 200 would otherwise read as -56
            // and count as darker than black.
            const int v =
                static_cast<unsigned char>(grey[static_cast<std::size_t>(y * kWidth + x)]);
            brightest = std::max(brightest, v);
            sum += v;
        }
        return std::pair{brightest, sum / kHeight};
    };
    for (int x = 0; x < kWidth; ++x) {
        const bool bar = x < 14 || x >= 336;
        const auto [brightest, mean] = column(x);
        if (bar) {
            EXPECT_LE(brightest, 20) << "column " << x;
        } else if (x >= 16 && x < 334) {
            EXPECT_GT(mean, 30) << "column " << x; // the picture, not a bar
        }
    }
}

// One run of the program and what must come of it. The name also becomes the test's name and its
// folder, so it has to be unique in the table.
struct Case {
    std::string name;
    std::vector<std::string> args; // before input and output; {fixtures}/ names a fixture
    std::string input;
    std::string output; // file name in the case's folder
    // Also decides whether an output file must exist: with 0 it must, with anything else it must
    // not.
    int exitCode;
    std::string message; // a piece of stderr; empty: none wanted
    // Called after a successful run only; nullptr when the exit code and the message say enough.
    std::function<void(const fs::path& output, const ProcessResult& run)> check;
};

// Runs before SetUp, so the rows may not call fixture() directly. Inside the check lambdas it is
// fine, because those run with the tests.
std::vector<Case> cases() {
    // Common file systems allow 255 bytes in a name, which leaves five here. A temporary name
    // formed by adding more than that to the output's name could not be created.
    const std::string longName = [] {
        std::string name;
        for (int i = 0; i < 82; ++i) {
            name += "影"; // three bytes each: 246 + ".mpg" = 250 bytes
        }
        return name + ".mpg";
    }();
    return {
        {"silent PAL source to a Video CD gets a silent track",
         {"-m", "0", "-v"},
         "silent_pal.avi",
         "pal.mpg",
         0,
         "加入無聲的音軌",
         [](const fs::path& out, const ProcessResult& run) {
             expectVideoCd(out, run, "288");
             expectSilence(out);
         }},
        {"silent portrait NTSC source to a Video CD",
         {"-m", "0", "-v"},
         "silent_portrait_ntsc.avi",
         "portrait.mpg",
         0,
         "加入無聲的音軌",
         [](const fs::path& out, const ProcessResult& run) {
             expectVideoCd(out, run, "240");
             expectSilence(out);
         }},
        {"NTSC with audio to a Video CD",
         {"-m", "0", "-v"},
         "ntsc.avi",
         "ntsc.mpg",
         0,
         "",
         [](const fs::path& out, const ProcessResult& run) { expectVideoCd(out, run, "240"); }},
        {"NTSC with audio to a Video CD at the slowest level, whose settings are the Video CD's "
         "own",
         {"-m", "4", "-v"},
         "ntsc.avi",
         "ntsc-m4.mpg",
         0,
         "",
         [](const fs::path& out, const ProcessResult& run) { expectVideoCd(out, run, "240"); }},
        {"narrow source gets black bars",
         {"-m", "0", "-v"},
         "silent_pal.avi",
         "bars.mpg",
         0,
         "",
         [](const fs::path& out, const ProcessResult&) { expectCleanSideBars(out); }},
        {"mono doubled for a Video CD keeps its level",
         {"-m", "0", "-v"},
         "mono.avi",
         "vcd.mpg",
         0,
         "",
         [](const fs::path& out, const ProcessResult& run) {
             expectVideoCd(out, run, "288");
             expectSourceLevelOnBothChannels(out);
         }},
        {"mono doubled with -j keeps its level",
         {"-j", "-a", "192"},
         "mono.avi",
         "j.mpg",
         0,
         "",
         [](const fs::path& out, const ProcessResult&) { expectSourceLevelOnBothChannels(out); }},
        {"4K with the buffer of the window's default is refused before writing",
         {"-s", "4000", "-y", "20"},
         "uhd.avi",
         "uhd.mpg",
         1,
         "選項 -y 的值 20 太小",
         nullptr},
        {"4K with -y 0 gets a buffer for its pictures",
         {"-m", "0", "-s", "4000", "-y", "0"},
         "uhd.avi",
         "uhd.mpg",
         0,
         "",
         [](const fs::path& out, const ProcessResult&) {
             // 3840x2160 is 240 x 135 = 32400 macroblocks. At 500 bits each that makes 16,200,000
             // bits, or 988.8 units of 16384, rounded up to 989.
             EXPECT_EQ(sequenceHeader(out).vbvUnits, 989);
         }},
        {"a rate too low for noisy HD warns naming -s, also without a mux",
         {"-m", "0", "-n", "-s", "400", "-y", "20"},
         "noisy_hd.avi",
         "hd.m1v",
         0,
         "張畫面超出 VBV 緩衝區：請提高 -s（視訊位元率，目前 400）",
         nullptr},
        {"odd sides are kept",
         {"-n"},
         "odd.avi",
         "odd.m1v",
         0,
         "",
         [](const fs::path& out, const ProcessResult& run) {
             const auto video = probe(out, "v:0", "stream=width,height");
             EXPECT_EQ(video.at("width"), "721");
             EXPECT_EQ(video.at("height"), "405");
             EXPECT_TRUE(decodesCleanly(out));
             // The word means "even number": stderr must not speak of sizes being made even, since
             // both sides stay odd.
             EXPECT_EQ(run.err.find("偶數"), std::string::npos) << run.err;
         }},
        {"an odd clip is kept",
         {"-n", "-c", "321", "0"},
         "odd.avi",
         "clip.m1v",
         0,
         "",
         [](const fs::path& out, const ProcessResult&) {
             EXPECT_EQ(probe(out, "v:0", "stream=width").at("width"), "321");
         }},
        {"parameter file: gop_size and b_frames",
         {"-p", "{fixtures}/gop.par"},
         "ntsc.avi",
         "gop.mpg",
         0,
         "",
         [](const fs::path& out, const ProcessResult&) {
             // Twelve letters cover two whole GOPs of six, which shows that the length repeats and
             // that no B-picture appears.
             EXPECT_EQ(pictureTypes(out).substr(0, 12), "IPPPPPIPPPPP");
         }},
        {"parameter file: the README's example with closed_gop",
         {"-p", "{fixtures}/closed.par"},
         "ntsc.avi",
         "closed.mpg",
         0,
         "",
         [](const fs::path& out, const ProcessResult&) {
             const std::vector<bool> flags = closedGopFlags(out);
             // The first GOP has nothing before it to refer to, so a second one is needed for the
             // flag to mean anything. The clip's 60 or so pictures in GOPs of 25 provide it.
             ASSERT_GE(flags.size(), 2u);
             EXPECT_EQ(std::count(flags.begin(), flags.end(), false), 0);
             // Keeps the flag check honest: GOPs would be trivially closed if the B-pictures had
             // been dropped.
             EXPECT_NE(pictureTypes(out).find('B'), std::string::npos);
         }},
        {"parameter file: qmin and qmax",
         {"-s", "8000", "-y", "0", "-p", "{fixtures}/coarse.par"},
         "ntsc.avi",
         "coarse.mpg",
         0,
         "",
         [](const fs::path& out, const ProcessResult&) {
             // The same rate with the finest quantisers writes far more video.
             EXPECT_LT(fs::file_size(out) * 2, sizeAtHighRate("fine.par", out.parent_path()));
         }},
        {"parameter file: a qmin of 1 is coded, not held at libavcodec's floor of 2",
         {"-s", "8000", "-y", "0", "-p", "{fixtures}/qmin1.par"},
         "ntsc.avi",
         "qmin1.mpg",
         0,
         "",
         [](const fs::path& out, const ProcessResult&) {
             // Integer form of "more than 1.25 times as large". If qmin 1 were held at 2, both
             // encodes would be the same size and this would fail: 4 x 400000 is not more than 5 x
             // 400000.
             EXPECT_GT(fs::file_size(out) * 4, sizeAtHighRate("qmin2.par", out.parent_path()) * 5);
         }},
        {"parameter file: me_range",
         {"-p", "{fixtures}/range.par"},
         "ntsc.avi",
         "range.mpg",
         0,
         "",
         [](const fs::path& out, const ProcessResult&) { EXPECT_TRUE(decodesCleanly(out)); }},
        {"parameter file: both matrices",
         {"-p", "{fixtures}/matrices.par"},
         "ntsc.avi",
         "matrices.mpg",
         0,
         "",
         [](const fs::path& out, const ProcessResult&) {
             const SequenceHeader header = sequenceHeader(out);
             EXPECT_TRUE(header.loadsIntraMatrix);
             EXPECT_TRUE(header.loadsInterMatrix);
             EXPECT_TRUE(decodesCleanly(out));
         }},
        {"parameter file saved by Notepad",
         {"-p", "{fixtures}/notepad.par"},
         "ntsc.avi",
         "notepad.mpg",
         0,
         "",
         [](const fs::path& out, const ProcessResult&) {
             EXPECT_EQ(pictureTypes(out).substr(0, 7), "IPPPPPI");
         }},
        {"an output name of 250 bytes",
         {"-n"},
         "odd.avi",
         longName,
         0,
         "",
         [longName](const fs::path& out, const ProcessResult&) {
             // longName is captured by value because the lambda outlives the call to cases() that
             // built the string.
             EXPECT_EQ(out.filename().string(), longName);
             EXPECT_GT(fs::file_size(out), 1000u);
         }},
        {"-f 0 keeps the source's rate",
         {"-n", "-f", "0"},
         "ntsc.avi",
         "f0.m1v",
         0,
         "沒有選擇畫面速率",
         [](const fs::path& out, const ProcessResult&) {
             EXPECT_EQ(probe(out, "v:0", "stream=r_frame_rate").at("r_frame_rate"), "30000/1001");
             // Two seconds at this rate are 59.94 pictures, so 59 or 60 pass.
             EXPECT_NEAR(countFrames(out), 2 * 30000.0 / 1001, 1.0);
         }},
    };
}

// Runs the program on one row in the row's own folder, then checks in order the exit code, the
// message, leftovers, the output's existence and last the row's own check.
void runCase(const Case& c, const fs::path& folder) {
    fs::create_directories(folder);
    const fs::path output = folder / c.output;
    std::vector<std::string> argv{VELMORA1};
    for (std::string arg : c.args) {
        // The fixtures' folder is known only once the tests run, after the table is made.
        if (arg.starts_with("{fixtures}/")) {
            // "{fixtures}/gop.par" becomes the path of gop.par in the shared folder. The prefix is
            // replaced only at the start of an argument.
            arg = fixture(arg.substr(std::string_view("{fixtures}/").size()));
        }
        argv.push_back(arg);
    }
    argv.push_back(fixture(c.input));
    argv.push_back(output.string());
    const ProcessResult run = runProcess(argv);
    // Stops the row here, so that a failed run is reported with its stderr and not through errors
    // from reading a file that was not written.
    ASSERT_EQ(run.exitCode, c.exitCode) << run.err;
    // An empty message puts no condition on stderr here. A row that needs some text to be absent
    // looks for it in its check, as the one for odd sides does.
    if (!c.message.empty()) {
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
    // The output alone, or nothing at all after a refusal: no temporary file stays.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        // Temporary files are recognised by a leading dot. This scan comes before the row's check,
        // which may add files of its own to the folder, such as a disc image or a second encode.
        if (name.starts_with(".")) {
            names.push_back(name);
        }
    }
    EXPECT_TRUE(names.empty()) << testing::PrintToString(names);
    EXPECT_EQ(fs::exists(output), c.exitCode == 0);
    if (c.check && c.exitCode == 0) {
        c.check(output, run);
    }
}

class OutputCases : public testing::TestWithParam<Case> {};

TEST_P(OutputCases, EachRowWritesWhatItShould) {
    // A folder for each row keeps the scan for leftovers from seeing another row's files.
    runCase(GetParam(),
            gFixtures / ("case-" + velmora::test::RowName::identifier(GetParam().name)));
}

INSTANTIATE_TEST_SUITE_P(Rows, OutputCases, testing::ValuesIn(cases()), velmora::test::RowName());

} // namespace
} // namespace velmora::encoder::test
