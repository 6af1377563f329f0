// Runs the real velmora1 on fixtures that ffmpeg makes at test time and checks the results
// with ffprobe, ffmpeg's PSNR filter and vcdimager.
#include "tests/encoder/media_checks.h"
#include "tests/encoder/shared_fixtures.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/row_name.h"
#include "tests/support/test_video.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <thread>

namespace velmora::encoder::test {
namespace {

namespace fs = std::filesystem;
using namespace velmora::test;
using velmora::test::PrintTo;

// Has to agree with the "2" passed as seconds in Fixtures::SetUp. The tests derive expected frame
// counts from it, so changing one alone breaks them.
constexpr double kFixtureSeconds = 2.0;

// Empty until Fixtures::SetUp runs, which is after the parameter rows are built. Rows therefore
// hold bare file names or placeholders, and the test bodies turn them into paths.
fs::path gFixtures;

// Makes the source clips once, before the first test, and holds their folder until the last has
// finished. When toMake() returns false the clips are not made again, but gFixtures is already set
// by then, as the tests need the path either way.
class Fixtures : public testing::Environment {
public:
    void SetUp() override {
        folder_.emplace("encoder");
        gFixtures = folder_->path();
        if (!folder_->toMake()) {
            return;
        }
        const std::string seconds = "2";
        // The noise filter changes from picture to picture, which makes this clip expensive to
        // code. The low mux rate test depends on that.
        make("ntsc.avi", {.size = "352x240",
                          .rate = "30000/1001",
                          .seconds = seconds,
                          .toneRate = 44100,
                          .options = {"-vf", "noise=alls=12:allf=t", "-ac", "2", "-q:v", "2"}});
        make("pal_mono.avi", {.size = "640x480",
                              .rate = "25",
                              .seconds = seconds,
                              .toneRate = 22050,
                              .options = {"-ac", "1", "-q:v", "3"}});
        // No tone is asked for, so the clip has no audio track, and 15 fps is not a rate MPEG-1
        // can signal. Both matter to the rate conversion test.
        make("fps15.avi", {.size = "320x240", .rate = "15", .seconds = seconds});
        // 180 pictures at 640x480: enough work that the single-writer test can catch the encoder
        // while it is still writing.
        make("long.avi", {.size = "640x480", .rate = "30", .seconds = "6"});
        const std::string ntsc = readFile(gFixtures / "ntsc.avi");
        // Keeping the first 60 percent drops the end of the movie data and the AVI index, which
        // sits after it.
        std::ofstream(gFixtures / "truncated.avi", std::ios::binary)
            << ntsc.substr(0, ntsc.size() * 6 / 10);
        std::string damaged = ntsc;
        // Flip bytes inside the movie data, away from the headers and the index.
        for (std::size_t offset = 40000; offset + 8 < damaged.size() * 9 / 10; offset += 37321) {
            for (std::size_t k = 0; k < 8; ++k) {
                // XOR with a nonzero value is sure to change the byte, whatever it was. The runs
                // start at 40000, 77321, 114642 and so on; a clip under about 44 kB would get
                // none, because the loop stops at nine tenths of the size.
                damaged[offset + k] = static_cast<char>(damaged[offset + k] ^ 0x5a);
            }
        }
        std::ofstream(gFixtures / "damaged.avi", std::ios::binary) << damaged;
        std::ofstream(gFixtures / "text.avi") << "this is only text, named like a video\n";
    }

    void TearDown() override { folder_.reset(); }

private:
    // A failed ASSERT returns from this helper alone, so SetUp goes on to the next clip.
    // GoogleTest still sees the fatal failure and runs no tests after it.
    static void make(const std::string& name, const TestVideo& video) {
        const ProcessResult result = makeTestVideo(gFixtures / name, video);
        ASSERT_EQ(result.exitCode, 0) << result.err;
    }

    // Optional so that the folder is created in SetUp and not while static objects are being
    // initialised, when the environment itself is constructed.
    std::optional<SharedFixtures> folder_;
};

// Registered during static initialisation, ahead of RUN_ALL_TESTS. GoogleTest takes ownership of
// the object, so nothing here deletes it.
const testing::Environment* const kFixtures = testing::AddGlobalTestEnvironment(new Fixtures);

fs::path fixture(const std::string& name) {
    return gFixtures / name;
}

// One folder per test, so leftovers are easy to see.
class Encoder : public testing::Test {
protected:
    void SetUp() override {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        // The name of a parameterised test contains a slash between test and row, so its folder is
        // nested and create_directories has to make the parent as well.
        folder_ = gFixtures / (std::string(info->name()) + "-out");
        fs::create_directories(folder_);
    }
    fs::path out(const std::string& name) const { return folder_ / name; }

    // Takes the arguments by value because the program's path is inserted in front of them; the
    // caller's list stays as it was and can be printed on failure.
    ProcessResult encode(std::vector<std::string> args) const {
        args.insert(args.begin(), VELMORA1);
        return runProcess(args);
    }

    // Lists hidden files too, so a temporary file left behind shows up in the comparisons. Sorted
    // because directory order is unspecified, and the tests compare whole lists or take the first
    // name.
    std::vector<std::string> folderContents() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // Waits until the temporary output exists: the run is writing and its handlers are set.
    bool waitUntilWriting() const {
        // A deadline, so that a program that never starts writing fails the test instead of
        // hanging it. The steady clock is unaffected by changes to the system time.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            // Any entry counts as the temporary output, so a test must put nothing in its folder
            // before it calls this.
            if (!folderContents().empty()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    fs::path folder_;
};

TEST_F(Encoder, WindowDefaultsMakeAValidSystemStream) {
    const auto output = out("clip.mpg");
    const ProcessResult run = encode({"-e", "-m", "0", "-s", "1200", "-y", "20", "-l", "2", "-a",
                                      "128", fixture("ntsc.avi").string(), output.string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err.find("underflow"), std::string::npos) << run.err;
    const auto video = probe(output, "v:0", "stream=codec_name,width,height,r_frame_rate");
    EXPECT_EQ(video.at("codec_name"), "mpeg1video");
    EXPECT_EQ(video.at("width"), "352");
    EXPECT_EQ(video.at("height"), "240");
    EXPECT_EQ(video.at("r_frame_rate"), "30000/1001");
    const auto audio = probe(output, "a:0", "stream=codec_name,sample_rate,channels,bit_rate");
    EXPECT_EQ(audio.at("codec_name"), "mp2");
    EXPECT_EQ(audio.at("sample_rate"), "44100");
    EXPECT_EQ(audio.at("channels"), "2");
    EXPECT_EQ(audio.at("bit_rate"), "128000");
    // 2 s at 30000/1001 is 59.94 pictures, so 59 and 60 both pass.
    EXPECT_NEAR(countFrames(output), kFixtureSeconds * 30000 / 1001, 1.0);
    const SequenceHeader header = sequenceHeader(output);
    EXPECT_EQ(header.vbvUnits, 20);
    // Code 4 is MPEG-1's code for 30000/1001.
    EXPECT_EQ(header.frameRateCode, 4);
    // The header counts the rate in units of 400 bit/s. The mux rate of 1200 kbit/s less 128 for
    // audio leaves at most 1072000 bit/s, a field value of 2680; more than that could not fit in
    // the stream.
    EXPECT_LE(header.bitRate400 * 400, 1200000 - 128000);
    EXPECT_TRUE(decodesCleanly(output));
    EXPECT_GT(psnr(output, fixture("ntsc.avi")), 28.0);
    // The finished file stands alone: the temporary one the run wrote to must be gone.
    EXPECT_EQ(folderContents(), std::vector<std::string>{"clip.mpg"});
}

TEST_F(Encoder, LowMuxRateOnNoisyFootageNeverUnderflows) {
    const auto output = out("low.mpg");
    // Of 500 kbit/s, audio takes 96, which leaves less than 404 for the noisy picture once the
    // packet headers are paid for. A rate control that overshoots would show up as an underflow.
    const ProcessResult run = encode({"-m", "2", "-s", "500", "-y", "20", "-a", "96",
                                      fixture("ntsc.avi").string(), output.string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err.find("underflow"), std::string::npos) << run.err;
    EXPECT_TRUE(decodesCleanly(output));
}

TEST_F(Encoder, VideoOnlyElementaryStreamAtForcedRateKeepsDuration) {
    const auto output = out("video.m1v");
    // Code 3 is 25 fps in MPEG-1's table. The source runs at 29.97, so pictures have to be
    // dropped.
    const ProcessResult run = encode({"-m", "1", "-s", "900", "-y", "30", "-n", "-f", "3",
                                      fixture("ntsc.avi").string(), output.string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto video = probe(output, "v:0", "stream=codec_name,r_frame_rate");
    EXPECT_EQ(video.at("codec_name"), "mpeg1video");
    EXPECT_EQ(video.at("r_frame_rate"), "25/1");
    // 50 pictures, not the source's 60. Keeping all 60 at 25 fps would stretch the clip to 2.4 s.
    EXPECT_NEAR(countFrames(output), kFixtureSeconds * 25, 1.0);
    const SequenceHeader header = sequenceHeader(output);
    EXPECT_EQ(header.vbvUnits, 30);
    // An exact match, unlike the system stream's upper bound: with no audio and no packets to pay
    // for, video gets the whole 900 kbit/s.
    EXPECT_EQ(header.bitRate400 * 400, 900000);
    // The source does have sound, so an empty result shows that the audio was left out.
    EXPECT_TRUE(probe(output, "a", "stream=codec_name").empty());
}

struct VideoCdCase {
    std::string name;
    std::string input;
    std::string height;
    std::string rate;
};

// WithParamInterface adds GetParam() without a second testing::Test base, which TestWithParam
// would bring in beside the one from Encoder.
class VideoCd : public Encoder, public testing::WithParamInterface<VideoCdCase> {};

TEST_P(VideoCd, FilesPassVcdimager) {
    const VideoCdCase& c = GetParam();
    const auto output = out(c.input + ".mpg");
    // No size, rate or bitrate is given: -v has to supply them. The PalMono row needs the most
    // work, going from 640x480 to 352x288 and from 22050 Hz mono to 44100 Hz stereo.
    const ProcessResult run =
        encode({"-e", "-j", "-m", "0", "-v", fixture(c.input).string(), output.string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto video = probe(output, "v:0", "stream=width,height,r_frame_rate");
    EXPECT_EQ(video.at("width"), "352");
    EXPECT_EQ(video.at("height"), c.height);
    EXPECT_EQ(video.at("r_frame_rate"), c.rate);
    const auto audio = probe(output, "a:0", "stream=sample_rate,channels,bit_rate");
    EXPECT_EQ(audio.at("sample_rate"), "44100");
    EXPECT_EQ(audio.at("channels"), "2");
    EXPECT_EQ(audio.at("bit_rate"), "224000");
    // The unit is 2048 bytes, so 20 stands for a 40960-byte decoder buffer.
    EXPECT_EQ(sequenceHeader(output).vbvUnits, 20);
    // The image is built in the test's own folder, and its log becomes the failure message, since
    // ok alone would not tell what was rejected.
    const VcdImage image = makeVideoCd(output, folder_);
    EXPECT_TRUE(image.ok) << image.log;
}

INSTANTIATE_TEST_SUITE_P(Encoder, VideoCd,
                         testing::Values(VideoCdCase{"Ntsc", "ntsc.avi", "240", "30000/1001"},
                                         VideoCdCase{"PalMono", "pal_mono.avi", "288", "25/1"}),
                         RowName());

// A still picture of sharp bars and text: easy enough for a Video CD to reach quantiser scale 1,
// sharp enough that intra blocks at scale 1 clip (its I-pictures fell to 38 dB amid 58 dB).
TEST_F(Encoder, SharpStillPictureOnAVideoCdKeepsItsIPicturesClean) {
    // One picture and 199 repeats give 200 pictures, 8 s at 25 fps. The source already has the
    // size and rate of a PAL Video CD and is stored raw, so what the PSNR measures is loss from
    // coding, not from scaling.
    const ProcessResult made =
        makeWithFfmpeg(folder_, {"-f", "lavfi", "-i",
                                 "testsrc=s=352x288:r=25,trim=end_frame=1,loop=loop=199:size=1,"
                                 "format=yuv420p,setsar=1152/1056",
                                 "-f", "lavfi", "-i", "anullsrc=r=44100:cl=stereo", "-t", "8",
                                 "-c:v", "rawvideo", "-c:a", "pcm_s16le", "sharp.avi"});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    // The two ends of the range that -m accepts.
    for (const std::string level : {"0", "4"}) {
        const auto output = out("sharp-m" + level + ".mpg");
        const ProcessResult run =
            encode({"-m", level, "-v", out("sharp.avi").string(), output.string()});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_GT(psnr(output, out("sharp.avi")), 51.0) << "level " << level;
    }
}

// Sharp stripes appear on that still picture in a B-picture's place (121): the P-picture after
// it, at scale 1, clipped them (32 dB amid 53). And when the intra guard's hold ran out, scale 1
// was tried on the same sharp I-pictures again (31 dB at 156). The first I-picture at scale 1
// (30) is how the guard learns that the content clips.
TEST_F(Encoder, DetailAppearingInAStillVideoCdIsNotClipped) {
    // The overlay begins at picture 121, counting from 0. Its corner at 45,37 is not a multiple of
    // 16, so the stripes cut across macroblocks instead of filling them neatly.
    const ProcessResult made = makeWithFfmpeg(
        folder_, {"-f", "lavfi", "-i",
                  "testsrc=s=352x288:r=25,trim=end_frame=1,loop=loop=199:size=1,format=yuv420p[bg];"
                  "color=c=black:s=120x88:r=25,drawgrid=w=4:h=0:t=2:c=white,format=yuv420p[fg];"
                  "[bg][fg]overlay=x=45:y=37:enable='gte(n,121)',setsar=1152/1056",
                  "-f", "lavfi", "-i", "anullsrc=r=44100:cl=stereo", "-t", "8", "-c:v", "rawvideo",
                  "-c:a", "pcm_s16le", "appearing.avi"});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    const auto output = out("appearing.mpg");
    const ProcessResult run =
        encode({"-m", "0", "-v", out("appearing.avi").string(), output.string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<double> pictures = picturePsnrY(output, out("appearing.avi"));
    // Fatal, because the code below steps 60 pictures in, and because the picture numbers match
    // the source's only if none was dropped or repeated.
    ASSERT_EQ(pictures.size(), 200U);
    // The dip at picture 30 is allowed, as the guard learns from it. Judging starts at 60, which
    // still covers 121 and 156.
    const auto learnt = pictures.begin() + 60;
    // The worst picture, not the mean: one clipped picture among 140 would barely move an average.
    const auto worst = std::min_element(learnt, pictures.end());
    EXPECT_GT(*worst, 45.0) << "picture " << worst - pictures.begin();
}

TEST_F(Encoder, MonoStaysMonoUnlessForcedAndClipIsCentred) {
    const auto mono = out("mono.mpg");
    // Cutting 320x200 from the centre of 640x480 takes the area that starts at 160,140.
    ProcessResult run = encode({"-m", "0", "-s", "1500", "-y", "40", "-c", "320", "200", "-l", "2",
                                "-a", "96", fixture("pal_mono.avi").string(), mono.string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    auto audio = probe(mono, "a:0", "stream=sample_rate,channels");
    EXPECT_EQ(audio.at("channels"), "1");
    EXPECT_EQ(audio.at("sample_rate"), "44100");
    const auto video = probe(mono, "v:0", "stream=width,height,r_frame_rate");
    EXPECT_EQ(video.at("width"), "320");
    EXPECT_EQ(video.at("height"), "200");
    EXPECT_EQ(video.at("r_frame_rate"), "25/1");
    // The centre of the source: compare against ffmpeg's own centred crop.
    const auto reference = out("reference.avi");
    // crop without a position takes the centre, which makes this an independent reference. It is
    // stored raw, so the comparison holds no coding loss but the encoder's own.
    ASSERT_EQ(runProcess({"ffmpeg", "-v", "error", "-i", fixture("pal_mono.avi").string(), "-vf",
                          "crop=320:200", "-c:v", "rawvideo", "-an", reference.string()})
                  .exitCode,
              0);
    EXPECT_GT(psnr(mono, reference), 28.0);

    const auto stereo = out("stereo.mpg");
    // The same mono source with -j added, so the change to two channels comes from the option and
    // not from the input.
    run = encode({"-j", "-a", "192", fixture("pal_mono.avi").string(), stereo.string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    audio = probe(stereo, "a:0", "stream=channels,bit_rate");
    EXPECT_EQ(audio.at("channels"), "2");
    EXPECT_EQ(audio.at("bit_rate"), "192000");
}

TEST_F(Encoder, LayerOneAudioIsMuxedAndDecodes) {
    for (const std::string input : {"ntsc.avi", "pal_mono.avi"}) {
        const auto output = out(input + ".mpg");
        // 384 kbit/s is used for the mono input as well: the tighter mono limit that a BadLines
        // row checks belongs to Layer II. Video is left with at most 1116 kbit/s.
        const ProcessResult run = encode(
            {"-s", "1500", "-l", "1", "-a", "384", fixture(input).string(), output.string()});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const auto audio = probe(output, "a:0", "stream=codec_name,sample_rate,bit_rate");
        EXPECT_EQ(audio.at("codec_name"), "mp1");
        EXPECT_EQ(audio.at("sample_rate"), "44100");
        EXPECT_EQ(audio.at("bit_rate"), "384000");
        EXPECT_TRUE(decodesCleanly(output)) << input;
        EXPECT_EQ(run.err.find("underflow"), std::string::npos) << run.err;
    }
}

TEST_F(Encoder, IllegalSourceRateWithoutAudioIsConvertedAndNoted) {
    const auto output = out("fifteen.mpg");
    const ProcessResult run = encode({"-m", "1", fixture("fps15.avi").string(), output.string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // 15 fps becomes 24000/1001, and the user has to be told so. The count below then expects
    // 47.95 pictures for the same 2 s.
    EXPECT_NE(run.err.find("15 fps 轉換為 23.976 fps"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("輸入沒有音訊軌"), std::string::npos) << run.err;
    EXPECT_EQ(probe(output, "v:0", "stream=r_frame_rate").at("r_frame_rate"), "24000/1001");
    EXPECT_TRUE(probe(output, "a", "stream=codec_name").empty());
    EXPECT_NEAR(countFrames(output), kFixtureSeconds * 24000 / 1001, 1.0);
}

TEST_F(Encoder, ParameterFileSetsGopAndBFrames) {
    const auto params = out("gop.par");
    // The temporary stream closes at the end of the statement, so the file is complete on disk
    // before the encoder reads it.
    std::ofstream(params) << "# six pictures per GOP, no B\ngop_size = 6\nb_frames = 0\n"
                             "qmax = 12\n";
    const auto output = out("gop.mpg");
    const ProcessResult run = encode({"-p", params.string(), "-s", "2000", "-a", "128",
                                      fixture("ntsc.avi").string(), output.string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string pattern = pictureTypes(output);
    // Guards the substr below, so a short stream fails here with its length.
    ASSERT_GE(pattern.size(), 12u);
    EXPECT_EQ(pattern.substr(0, 12), "IPPPPPIPPPPP");
    EXPECT_EQ(pattern.find('B'), std::string::npos);
}

TEST_F(Encoder, DamagedInputStopsWithAHintOrIsSkippedWithMinusE) {
    for (const std::string input : {"truncated.avi", "damaged.avi"}) {
        const auto output = out(input + ".mpg");
        ProcessResult run = encode({fixture(input).string(), output.string()});
        EXPECT_EQ(run.exitCode, 2) << input << run.err;
        EXPECT_NE(run.err.find("加上 -e 可略過錯誤"), std::string::npos) << run.err;
        // A run that gives up has to remove its temporary file too, not just refrain from making
        // the output.
        EXPECT_TRUE(folderContents().empty());

        // The same input again, now with -e: the damage is counted in the messages, and the result
        // must still decode.
        run = encode({"-e", fixture(input).string(), output.string()});
        ASSERT_EQ(run.exitCode, 0) << input << run.err;
        EXPECT_NE(run.err.find("個輸入錯誤"), std::string::npos) << run.err;
        EXPECT_TRUE(decodesCleanly(output)) << input;
        // Clears the folder for the next input, whose first run is expected to leave it empty.
        fs::remove(output);
    }
}

TEST_F(Encoder, EmptyOutputIsDerivedFromTheInput) {
    const auto input = out("holiday.avi");
    // The derived output lands beside its input, so the clip is copied here first; otherwise the
    // result would end up among the shared fixtures.
    fs::copy_file(fixture("fps15.avi"), input);
    const ProcessResult run = encode({"-n", "-s", "600", input.string(), ""});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(fs::exists(out("holiday.mpg")));
}

TEST_F(Encoder, ExistingOutputIsReplacedOnlyWithOverwrite) {
    const auto output = out("exists.mpg");
    std::ofstream(output) << "keep me";
    ProcessResult run = encode({"-n", fixture("fps15.avi").string(), output.string()});
    // With no terminal to ask on, an existing output is an error, code 3. The terminal test gets 5
    // for the same file when the user declines.
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_NE(run.err.find("已存在"), std::string::npos) << run.err;
    EXPECT_EQ(readFile(output), "keep me");
    EXPECT_EQ(folderContents(), std::vector<std::string>{"exists.mpg"});

    run = encode({"--overwrite", "-n", fixture("fps15.avi").string(), output.string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The old content was 7 bytes, so this size can only come from a new file.
    EXPECT_GT(fs::file_size(output), 1000u);
}

TEST_F(Encoder, TerminalAsksBeforeReplacingAndShowsOneUpdatingLine) {
    const auto output = out("asked.mpg");
    std::ofstream(output) << "keep me";
    const std::vector<std::string> args{VELMORA1, "-n", fixture("fps15.avi").string(),
                                        output.string()};
    // Declining, a bare Enter and the end of input each keep the file: a cancellation.
    for (const char* answer : {"n\n", "\n", "\x04"}) {
        // The last answer, byte 4, is Ctrl-D, which a terminal turns into end of input.
        const ProcessResult declined = runOnTerminal(args, answer);
        EXPECT_EQ(declined.exitCode, 5) << declined.out;
        EXPECT_NE(declined.out.find("已存在，要取代嗎？"), std::string::npos) << declined.out;
        EXPECT_NE(declined.out.find("保留了原有的輸出檔"), std::string::npos) << declined.out;
        // Declining is the user's choice, so the word for an error must not appear.
        EXPECT_EQ(declined.out.find("錯誤"), std::string::npos) << declined.out;
        EXPECT_EQ(readFile(output), "keep me");
    }

    ProcessResult run = runOnTerminal(args, "y\n");
    ASSERT_EQ(run.exitCode, 0) << run.out;
    EXPECT_GT(fs::file_size(output), 1000u);
    // The progress line is rewritten in place and carries speed and time left.
    EXPECT_NE(run.out.find("\r100%"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("fps"), std::string::npos);
    EXPECT_NE(run.out.find("ETA"), std::string::npos);
    EXPECT_EQ(folderContents(), std::vector<std::string>{"asked.mpg"});

    // Apart from the progress line, each line is wholly in one language: the question, then the
    // English line that takes the answer; the result in Chinese, then in English.
    const auto lineWith = [&](std::string_view piece) {
        const std::size_t at = run.out.find(piece);
        if (at == std::string::npos) {
            // Returned as text, so that the failed comparison prints which piece was not found.
            return std::string("(missing) ") + std::string(piece);
        }
        const std::size_t begin = run.out.rfind('\n', at) + 1; // npos + 1 is the start
        // A terminal turns a newline into \r\n and the progress line uses a bare \r, so either one
        // ends the line. If neither follows, the unsigned difference is huge and substr takes the
        // rest.
        const std::size_t end = run.out.find_first_of("\r\n", at);
        return run.out.substr(begin, end - begin);
    };
    EXPECT_EQ(lineWith("要取代嗎"),
              "輸出檔 " + output.string() + " 已存在，要取代嗎？（y 取代，Enter 保留）");
    // The answer typed there is not echoed back on this terminal; what follows shares the line.
    EXPECT_EQ(lineWith("replace it").rfind("The output exists; replace it? [y/N] ", 0), 0u)
        << run.out;
    // rfind with position 0 can match only at the start, so a result of 0 means that the line
    // begins with this text.
    EXPECT_EQ(lineWith("完成").rfind("velmora1: 完成：" + output.string() + "，", 0), 0u)
        << run.out;
    EXPECT_EQ(lineWith("完成").find("done"), std::string::npos) << run.out;
    EXPECT_EQ(lineWith("done:").rfind("velmora1: done: " + output.string() + " — ", 0), 0u)
        << run.out;
}

// A bad line or input, its arguments written with {ntsc}, {mono}, {target} (result.mpg in the
// row's folder), {folder} (that folder) and {fixtures} (the fixtures' folder).
struct BadLineCase {
    std::string name;
    std::vector<std::string> args;
    int exitCode;
    // A fragment of the error output, not the whole of it.
    std::string message;
};

// Runs one refused command line per row. The rows are built before the folders are known, so their
// arguments carry placeholders that resolve() fills in when the test runs.
class BadLines : public Encoder, public testing::WithParamInterface<BadLineCase> {
protected:
    std::string resolve(std::string arg) const {
        const std::pair<std::string, std::string> names[] = {
            {"{ntsc}", fixture("ntsc.avi").string()},
            {"{mono}", fixture("pal_mono.avi").string()},
            {"{target}", out("result.mpg").string()},
            {"{folder}", folder_.string()},
            {"{fixtures}", gFixtures.string()}};
        for (const auto& [name, value] : names) {
            // Searches again from the start after each replacement, as a placeholder can occur
            // twice, like {ntsc} in the concat row. The inserted value must not contain the
            // placeholder, or the loop would not end.
            for (std::size_t at = arg.find(name); at != std::string::npos; at = arg.find(name)) {
                arg.replace(at, name.size(), value);
            }
        }
        return arg;
    }
};

TEST_P(BadLines, AndInputsLeaveNothingBehind) {
    const BadLineCase& c = GetParam();
    std::ofstream(out("bad.par")) << "gop_size = 12\nturbo = on\n";
    std::vector<std::string> args;
    for (const std::string& arg : c.args) {
        args.push_back(resolve(arg));
    }
    const ProcessResult run = encode(args);
    EXPECT_EQ(run.exitCode, c.exitCode) << testing::PrintToString(args) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos)
        << run.err << " / expected: " << c.message;
    // Folders count too: in the row with the missing output folder, a helpfully created "no" would
    // be listed here.
    EXPECT_EQ(folderContents(), std::vector<std::string>{"bad.par"})
        << testing::PrintToString(args);
}

// The exit code tells where the trouble lies: 1 for the command line or parameter file, 2 for the
// input, 3 for the output. A value that is wrong only for this source, such as a clip of 800 from
// a width of 352, still gives 1.
INSTANTIATE_TEST_SUITE_P(
    Encoder, BadLines,
    testing::Values(
        BadLineCase{"MotionOutOfRange",
                    {"-m", "9", "{ntsc}", "{target}"},
                    1,
                    "選項 -m 的值「9」無效：允許 0 到 4"},
        BadLineCase{
            "SystemRateTooLow", {"-s", "79", "{ntsc}", "{target}"}, 1, "選項 -s 的值「79」無效"},
        BadLineCase{"UnknownOption", {"-q", "{ntsc}", "{target}"}, 1, "未知的選項「-q」"},
        BadLineCase{"Layer1Bitrate",
                    {"-l", "1", "-a", "100", "{ntsc}", "{target}"},
                    1,
                    "不是 Layer I 允許的位元率"},
        BadLineCase{"SystemRateBelowTheAudio",
                    {"-s", "160", "-a", "128", "{ntsc}", "{target}"},
                    1,
                    "選項 -s 的值 160 太小"},
        BadLineCase{"BufferTooSmall",
                    {"-s", "4000", "-y", "2", "{ntsc}", "{target}"},
                    1,
                    "選項 -y 的值 2 太小"},
        BadLineCase{"ClipWiderThanTheSource",
                    {"-c", "800", "0", "{ntsc}", "{target}"},
                    1,
                    "選項 -c 的寬度 800 大於來源的寬度 352"},
        BadLineCase{"MonoBitrate",
                    {"-a", "256", "{mono}", "{target}"},
                    1,
                    "Layer II 單聲道只允許 32 到 192"},
        BadLineCase{"BadParameterFile",
                    {"-p", "{folder}/bad.par", "{ntsc}", "{target}"},
                    1,
                    "第 2 行：未知的鍵「turbo」"},
        BadLineCase{"MissingParameterFile",
                    {"-p", "{folder}/missing.par", "{ntsc}", "{target}"},
                    1,
                    "無法開啟參數檔"},
        BadLineCase{"ClipWithVideoCd",
                    {"-v", "-c", "352", "240", "{ntsc}", "{target}"},
                    1,
                    "-c 不能與 -v 同用"},
        BadLineCase{"MissingInput", {"{folder}/missing.avi", "{target}"}, 2, "找不到輸入檔"},
        BadLineCase{"TextInput", {"{fixtures}/text.avi", "{target}"}, 2, "不是可辨識的影片檔"},
        // A path is a file, never a libavformat protocol.
        BadLineCase{"ProtocolAsInput", {"concat:{ntsc}|{ntsc}", "{target}"}, 2, "找不到輸入檔"},
        BadLineCase{
            "MissingOutputFolder", {"{ntsc}", "{folder}/no/such/folder/x.mpg"}, 3, "資料夾不存在"},
        BadLineCase{"OutputIsAFolder", {"{ntsc}", "{folder}"}, 3, "是資料夾"}),
    RowName());

TEST_F(Encoder, OneOutputHasOneWriterAndTheClaimEndsWithItsProcess) {
    const auto output = out("shared.m1v");
    {
        // The longest clip at the highest -m value, to keep this run busy until it is stopped.
        BackgroundProcess first(
            {VELMORA1, "-m", "4", "-n", fixture("long.avi").string(), output.string()},
            fixture(""));
        // Stopping the process earlier could freeze it before it has claimed the output, and the
        // second run would then succeed.
        ASSERT_TRUE(waitUntilWriting());
        // Held still, so a fast machine cannot finish the run before the others try.
        first.signal(SIGSTOP);
        // Another spelling of the folder names the same output.
        const auto respelled = output.parent_path() / "." / output.filename();
        const ProcessResult second =
            encode({"--overwrite", "-n", fixture("fps15.avi").string(), respelled.string()});
        // --overwrite was given, so this refusal is about the other writer and not about an
        // existing file. The message below confirms it, as code 3 covers both.
        EXPECT_EQ(second.exitCode, 3) << second.err;
        EXPECT_NE(second.err.find("另一個轉換正在寫入輸出檔"), std::string::npos) << second.err;
        // Another output in the same folder is not held up.
        const ProcessResult other =
            encode({"-n", fixture("fps15.avi").string(), out("other.m1v").string()});
        EXPECT_EQ(other.exitCode, 0) << other.err;
    } // the first run is killed (SIGKILL): a crash, which cleans nothing up itself
    // Its temporary file is left; the next run on that output removes it, and nothing else.
    const std::vector<std::string> left = folderContents();
    // The killed run's temporary file and other.m1v. A dot sorts before letters, so the temporary
    // file comes first.
    ASSERT_EQ(left.size(), 2U) << testing::PrintToString(left);
    const std::string leftover = left.front();
    ASSERT_TRUE(leftover.starts_with(".velmora-")) << leftover;
    std::string otherOutputs = leftover;
    // Flipping the lowest bit of the first character after the prefix, say 4 to 5, gives a name of
    // the same form that belongs to no output here.
    otherOutputs[std::string(".velmora-").size()] ^= 1; // another output's digest
    std::ofstream(out(otherOutputs)) << "another run's";
    // Works without --overwrite, because the killed run never got as far as putting its output in
    // place.
    const ProcessResult after = encode({"-n", fixture("fps15.avi").string(), output.string()});
    EXPECT_EQ(after.exitCode, 0) << after.err;
    EXPECT_TRUE(fs::exists(output));
    // The stale file of this output is gone while the one under the altered name survives:
    // cleaning up by prefix alone would have deleted another run's work.
    EXPECT_EQ(folderContents(),
              (std::vector<std::string>{otherOutputs, "other.m1v", "shared.m1v"}));
}

} // namespace
} // namespace velmora::encoder::test
