/*
 * Checks makePlan, which turns parsed options, a parameter file's settings and a description of
 * the source into the numbers an encode runs with. The tests start from ntscInput(), change the
 * fields they are about, pass a command line through options() and compare the resulting Plan.
 * Refusals arrive as EncoderError and adjustments worth telling the user as plan.notes, so several
 * tests check that notes is empty or holds exactly one entry. Nothing is shared between tests:
 * each builds its own input, and the tables of rows carry the boundary values.
 */
#include "encoder/errors.h"
#include "encoder/setup/options.h"
#include "encoder/setup/plan.h"
#include "tests/support/row_name.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace velmora::encoder {
namespace {

using test::PrintTo;

// The views point into args, which stays alive for the whole of the parseOptions call.
Options parse(const std::vector<std::string>& args) {
    const std::vector<std::string_view> words(args.begin(), args.end());
    return parseOptions(words);
}

// The baseline source: two seconds of 352x240 NTSC with stereo audio. Many expected numbers below
// follow from these values, such as 330 macroblocks and 60 pictures, so changing one here shifts
// them.
InputInfo ntscInput() {
    InputInfo input;
    input.width = 352;
    input.height = 240;
    input.frameRate = {30000, 1001};
    input.durationSeconds = 2;
    input.hasAudio = true;
    input.sampleRate = 44100;
    input.channels = 2;
    return input;
}

// Appends the input and output names that a command line ends with, so that the rows list options
// alone.
Options options(const std::vector<std::string>& args) {
    std::vector<std::string> all = args;
    all.push_back("in.avi");
    all.push_back("out.mpg");
    return parse(all);
}

TEST(Plan, SystemStreamSharesTheMuxRate) {
    const Plan plan = makePlan(options({"-s", "1200", "-y", "20", "-a", "128"}), {}, ntscInput());
    EXPECT_EQ(plan.muxer, "mpeg");
    EXPECT_EQ(plan.muxRate, 1200000);
    // Of the 1200 kbit/s the audio takes 128, which leaves 1072; another 30 stay free for the
    // system stream itself, giving 1042. The silent source further down shows the same 30: 1200
    // becomes 1170.
    EXPECT_EQ(plan.videoBitrate, 1042000);
    EXPECT_EQ(plan.videoMaxRate, plan.videoBitrate);
    // -y counts in units of 16384 bits, the unit of the MPEG-1 sequence header.
    EXPECT_EQ(plan.vbvBufferBits, 20 * 16384);
    EXPECT_EQ(plan.frameRateCode, 4);
    // 2 s x 30000/1001 is 59.94, rounded to 60.
    EXPECT_EQ(plan.estimatedFrames, 60);
    EXPECT_TRUE(plan.notes.empty());
}

struct FrameRateCase {
    std::string name;
    AVRational source;
    std::vector<std::string> args;
    // MPEG-1's picture rate code: 1 is 23.976, 2 is 24, 3 is 25, 4 is 29.97, 5 is 30 and 6 is 50
    // pictures a second.
    int code;
};

class FrameRates : public testing::TestWithParam<FrameRateCase> {};

TEST_P(FrameRates, BecomeLegal) {
    const FrameRateCase& c = GetParam();
    InputInfo input = ntscInput();
    input.frameRate = c.source;
    const Plan plan = makePlan(options(c.args), {}, input);
    EXPECT_EQ(plan.frameRateCode, c.code) << c.source.num << "/" << c.source.den;
}

// MPEG-1 can state only a few rates, so a source at another one is moved: 15 becomes 23.976. With
// -v the choice is narrower, and the same 15 goes to 29.97 while 50 is halved to 25. A rate of 0/1
// stands for a source that does not tell its own and gets 25. An explicit -f 5 wins over the
// source.
INSTANTIATE_TEST_SUITE_P(
    Plan, FrameRates,
    testing::Values(
        FrameRateCase{"Fifteen", {15, 1}, {}, 1}, FrameRateCase{"TwelveAndAHalf", {25, 2}, {}, 1},
        FrameRateCase{"Film", {24, 1}, {}, 2}, FrameRateCase{"Ntsc", {30000, 1001}, {}, 4},
        FrameRateCase{"Fifty", {50, 1}, {}, 6}, FrameRateCase{"Chosen", {25, 1}, {"-f", "5"}, 5},
        FrameRateCase{"VideoCdFifteen", {15, 1}, {"-v"}, 4},
        FrameRateCase{"VideoCdPal", {25, 1}, {"-v"}, 3},
        FrameRateCase{"VideoCdNtscFilm", {24000, 1001}, {"-v"}, 1},
        FrameRateCase{"VideoCdFifty", {50, 1}, {"-v"}, 3}, FrameRateCase{"Unknown", {0, 1}, {}, 3},
        // -f 0: the window's box checked without a rate; the source decides.
        FrameRateCase{"ZeroPal", {25, 1}, {"-n", "-f", "0"}, 3},
        FrameRateCase{"ZeroFifteen", {15, 1}, {"-n", "-f", "0"}, 1},
        FrameRateCase{"ZeroUnknown", {0, 1}, {"-n", "-f", "0"}, 3}),
    test::RowName());

// -f 0 plans the same rate as no -f at all, but leaves a note so that the user learns no rate was
// chosen.
TEST(Plan, UnchosenFrameRateIsNoted) {
    const Plan plan = makePlan(options({"-n", "-f", "0"}), {}, ntscInput());
    EXPECT_EQ(plan.frameRateCode, 4);
    // ASSERT, because notes[0] is read next.
    ASSERT_EQ(plan.notes.size(), 1u);
    EXPECT_NE(plan.notes[0].chinese.find("-f 0"), std::string::npos);
}

TEST(Plan, ClipIsCentredKeepsOddSidesAndIsNeverLarger) {
    InputInfo input = ntscInput();
    input.width = 640;
    input.height = 480;
    // The offset stays even so the chroma planes crop at the same place as the luma.
    Plan plan = makePlan(options({"-c", "321", "0"}), {}, input);
    EXPECT_EQ(plan.width, 321);
    EXPECT_EQ(plan.height, 480);
    // Centring 321 in 640 gives (640 - 321) / 2 = 159, lowered to the even 158. The 0 given for
    // the height keeps all 480 rows.
    EXPECT_EQ(plan.crop, (Rect{158, 0, 321, 480}));
    EXPECT_TRUE(plan.notes.empty());
    input.width = 721;
    input.height = 405;
    plan = makePlan(options({}), {}, input);
    EXPECT_EQ(plan.crop, (Rect{0, 0, 721, 405}));
    EXPECT_TRUE(plan.notes.empty());
}

TEST(Plan, VideoCdLetterboxesWideSources) {
    InputInfo input = ntscInput();
    input.width = 640;
    input.height = 360; // 16:9
    const Plan plan = makePlan(options({"-v"}), {}, input);
    EXPECT_EQ(plan.muxer, "vcd");
    EXPECT_EQ(plan.width, 352);
    EXPECT_EQ(plan.height, 240);
    // The 352x240 frame is shown as 4:3, so 16:9 fills its width and three quarters of its height:
    // 180 rows, with (240 - 180) / 2 = 30 above. Working from 352/240 as if the pixels were square
    // would give another height.
    EXPECT_EQ(plan.picture, (Rect{0, 30, 352, 180}));
    EXPECT_EQ(plan.videoBitrate, 1150000);
    // The minimum equals the bitrate, which makes the video constant in rate, as a Video CD's is.
    EXPECT_EQ(plan.videoMinRate, 1150000);
    EXPECT_EQ(plan.vbvBufferBits, 327680);
    EXPECT_EQ(plan.gopSize, 18);
    // 2324 bytes are what one Video CD sector carries, so a packet fills exactly one sector.
    EXPECT_EQ(plan.packetSize, 2324);
    EXPECT_EQ(plan.audioConfig.sampleRate, 44100);
    EXPECT_EQ(plan.audioConfig.channels, 2);
    EXPECT_EQ(plan.audioConfig.bitrateKbits, 224);
}

struct TvSystemCase {
    std::string name;
    AVRational source;
    std::vector<std::string> args;
    // The tv_system key of a parameter file; nullopt when the file does not set it.
    std::optional<TvSystem> parameterFile;
    int height;
    int code;
};

class TvSystems : public testing::TestWithParam<TvSystemCase> {};

// Every row is a Video CD, so -v is put in front and the rows list just what they add to it.
TEST_P(TvSystems, SetTheVideoCdsSizeAndRate) {
    const TvSystemCase& c = GetParam();
    InputInfo input = ntscInput();
    input.frameRate = c.source;
    EncoderParameters parameters;
    parameters.tvSystem = c.parameterFile;
    std::vector<std::string> args{"-v"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Plan plan = makePlan(options(args), parameters, input);
    EXPECT_EQ(plan.width, 352);
    EXPECT_EQ(plan.height, c.height);
    EXPECT_EQ(plan.frameRateCode, c.code);
}

// The order of precedence: --tv on the command line, then the parameter file, then the source's
// own rate. The system fixes the height, 288 for PAL and 240 for NTSC. PAL has the one rate of 25,
// while NTSC lets 23.976 film keep code 1 and brings 25 and 50 to 29.97.
INSTANTIATE_TEST_SUITE_P(
    Plan, TvSystems,
    testing::Values(
        TvSystemCase{"PalSourceFromItsRate", {25, 1}, {}, {}, 288, 3},
        TvSystemCase{"PalSourceMadeNtsc", {25, 1}, {"--tv=ntsc"}, {}, 240, 4},
        TvSystemCase{"NtscSourceMadePal", {30000, 1001}, {"--tv=pal"}, {}, 288, 3},
        TvSystemCase{"FilmStaysFilmInNtsc", {24000, 1001}, {"--tv=ntsc"}, {}, 240, 1},
        TvSystemCase{"FilmMadePal", {24, 1}, {"--tv=pal"}, {}, 288, 3},
        TvSystemCase{"FiftyMadeNtsc", {50, 1}, {"--tv=ntsc"}, {}, 240, 4},
        TvSystemCase{"UnknownRateMadePal", {0, 1}, {"--tv=pal"}, {}, 288, 3},
        TvSystemCase{"ParameterFileNtsc", {25, 1}, {}, TvSystem::Ntsc, 240, 4},
        TvSystemCase{"CommandLineWinsOverTheFile", {25, 1}, {"--tv=pal"}, TvSystem::Ntsc, 288, 3}),
    test::RowName());

// Without -v the key changes nothing: the plan keeps the source's 29.97 (code 4) where PAL would
// have given code 3, and a note names the key that had no effect.
TEST(Plan, TvSystemOfAParameterFileOutsideVideoCdIsNoted) {
    EncoderParameters parameters;
    parameters.tvSystem = TvSystem::Pal;
    const Plan plan = makePlan(options({"-s", "1200"}), parameters, ntscInput());
    EXPECT_EQ(plan.frameRateCode, 4);
    ASSERT_EQ(plan.notes.size(), 1U);
    EXPECT_NE(plan.notes[0].chinese.find("tv_system"), std::string::npos);
}

TEST(Plan, AudioFollowsTheSourceAndTheLayerTable) {
    InputInfo mono = ntscInput();
    mono.channels = 1;
    mono.sampleRate = 22050;
    Plan plan = makePlan(options({}), {}, mono);
    EXPECT_EQ(plan.audioConfig.channels, 1);
    // 22050 Hz is not an MPEG-1 rate; the plan doubles it.
    EXPECT_EQ(plan.audioConfig.sampleRate, 44100);
    EXPECT_EQ(makePlan(options({"-j"}), {}, mono).audioConfig.channels, 2);
    // Layer II stops at 192 kbit/s for one channel. With -j the same source becomes stereo, where
    // 256 is legal, so the next line accepts it.
    EXPECT_THROW(makePlan(options({"-a", "256"}), {}, mono), EncoderError);
    EXPECT_NO_THROW(makePlan(options({"-j", "-a", "256"}), {}, mono));
    // The opposite end of the table: 48 kbit/s exists in Layer II for one channel but not for two.
    EXPECT_THROW(makePlan(options({"-a", "48"}), {}, ntscInput()), EncoderError);
    // MPEG-1 has 32000, 44100 and 48000 Hz. Each input here goes to the one it is a simple ratio
    // of: 8000 x 4, 11025 x 4 and 96000 / 2.
    EXPECT_EQ(mpegSampleRate(8000), 32000);
    EXPECT_EQ(mpegSampleRate(11025), 44100);
    EXPECT_EQ(mpegSampleRate(96000), 48000);
    EXPECT_EQ(mpegSampleRate(48000), 48000);

    InputInfo silent = ntscInput();
    silent.hasAudio = false;
    plan = makePlan(options({"-s", "1200"}), {}, silent);
    EXPECT_FALSE(plan.audio);
    // Without audio its share goes to the video: 1200 less the 30 kept for the system stream.
    EXPECT_EQ(plan.videoBitrate, 1170000);
    ASSERT_EQ(plan.notes.size(), 1u);
}

// Whether a plan can be made of these options, on a source of 352×240, 640×480 or 3840×2160.
enum class Source { Ntsc, Vga, Uhd };

struct RateCase {
    std::string name;
    Source source;
    std::vector<std::string> args;
    std::string message; // a piece of the refusal; empty: accepted
};

class Rates : public testing::TestWithParam<RateCase> {};

// Either outcome is checked. A plan that is made must belong to a row without a message; a refusal
// must be a usage error whose Chinese text contains the row's message.
TEST_P(Rates, ThatCannotMakeAValidStreamAreRefused) {
    const RateCase& c = GetParam();
    InputInfo input = ntscInput();
    if (c.source == Source::Vga) {
        input.width = 640;
        input.height = 480;
    } else if (c.source == Source::Uhd) {
        input.width = 3840;
        input.height = 2160;
        // The rate matters to the 4K rows, whose lowest bitrate depends on how long a GOP lasts.
        input.frameRate = {25, 1};
    }
    try {
        makePlan(options(c.args), {}, input);
        EXPECT_TRUE(c.message.empty()) << testing::PrintToString(c.args);
    } catch (const EncoderError& error) {
        EXPECT_EQ(error.code(), ExitCode::Usage);
        EXPECT_FALSE(c.message.empty()) << error.chinese();
        EXPECT_NE(error.chinese().find(c.message), std::string::npos) << error.chinese();
    }
}

// The boundary rows come in pairs. The coarsest 4K I-picture takes 32400 x 30 = 972,000 bits.
// Three quarters of 79 units is 970,752 bits, too little, and of 80 units 983,040, enough. The
// lowest rate spreads those 972,000 bits over a GOP of 0.6 s, which makes 1620 kbit/s: 1600 is
// refused and 1620 accepted. The rate rows use -n so that the whole of -s belongs to the video.
INSTANTIATE_TEST_SUITE_P(
    Plan, Rates,
    testing::Values(
        RateCase{"SystemRateBelowTheAudio",
                 Source::Ntsc,
                 {"-s", "150", "-a", "128"},
                 "選項 -s 的值 150 太小"},
        RateCase{"BufferTooSmallForTheRate",
                 Source::Ntsc,
                 {"-s", "4000", "-y", "1"},
                 "選項 -y 的值 1 太小"},
        // The window's widest values still make a stream.
        RateCase{"WindowHighestRate", Source::Ntsc, {"-s", "4000", "-y", "20"}, ""},
        RateCase{"WindowLowestRate", Source::Ntsc, {"-s", "80", "-n", "-y", "0"}, ""},
        RateCase{"ClipWiderThanTheSource", Source::Vga, {"-c", "641", "0"}, "選項 -c"},
        RateCase{"ClipTallerThanTheSource", Source::Vga, {"-c", "0", "481"}, "選項 -c"},
        RateCase{"ClipTooSmall", Source::Vga, {"-c", "8", "8"}, "選項 -c"},
        // 32400 macroblocks of at least 30 bits, in three quarters of the buffer: 80 units.
        RateCase{"LargePictureBufferTooSmall",
                 Source::Uhd,
                 {"-s", "4000", "-y", "20"},
                 "選項 -y 的值 20 太小：3840×2160 的 I 畫面"},
        RateCase{
            "LargePictureBufferJustTooSmall", Source::Uhd, {"-s", "4000", "-y", "79"}, "至少 80"},
        RateCase{"LargePictureBufferJustLargeEnough", Source::Uhd, {"-s", "4000", "-y", "80"}, ""},
        RateCase{"LargePictureBufferOfItsOwn", Source::Uhd, {"-s", "4000", "-y", "0"}, ""},
        // One coarsest I-picture per GOP (0.6 s) needs 1.62 Mbit/s of video.
        RateCase{"LargePictureRateTooLow",
                 Source::Uhd,
                 {"-n", "-s", "1600", "-y", "0"},
                 "選項 -s 的值 1600 太小：3840×2160 的畫面即使用最粗的量化也需要至少 1620"},
        RateCase{"LargePictureRateJustEnough", Source::Uhd, {"-n", "-s", "1620", "-y", "0"}, ""}),
    test::RowName());

TEST(Plan, BufferZeroSuitsTheRateAndThePicture) {
    // 0 picks a size that suits the rate: 40 KiB up to about 1 Mbit/s, then 0.3 s of video.
    EXPECT_EQ(makePlan(options({"-s", "1200", "-y", "0"}), {}, ntscInput()).vbvBufferBits,
              20 * 16384);
    // Only the video's share counts: 0.3 s of the full 4000 kbit/s would be 73.2 units. At 1200
    // above, 0.3 s is less than 40 KiB, so the lower limit of 20 units applies.
    EXPECT_EQ(makePlan(options({"-s", "4000", "-y", "0"}), {}, ntscInput()).vbvBufferBits,
              70 * 16384);
    // -y 0 gives large pictures 500 bits per macroblock: 32400 x 500 bits.
    InputInfo uhd = ntscInput();
    uhd.width = 3840;
    uhd.height = 2160;
    uhd.frameRate = {25, 1};
    // By its rate alone this would get the 70 units of the small picture; the larger of the two
    // sizes is taken.
    EXPECT_EQ(makePlan(options({"-s", "4000", "-y", "0"}), {}, uhd).vbvBufferBits, 989 * 16384);
}

// A bFrames of 0 is a setting and not the same as an absent key, after which a plan would have one
// B-picture.
TEST(Plan, ParameterFileOverridesGop) {
    EncoderParameters parameters;
    parameters.gopSize = 6;
    parameters.bFrames = 0;
    const Plan plan = makePlan(options({}), parameters, ntscInput());
    EXPECT_EQ(plan.gopSize, 6);
    EXPECT_EQ(plan.bFrames, 0);
}

// Only a Video CD, whose rate is fixed, lets easy content reach the finest quantiser; small
// pictures take one encoder thread; the parameter file's qmin stays the user's floor. Its
// I-pictures may take three quarters of the buffer; a system stream's pictures as much as leaves
// 14 of the coarsest I-pictures, between a quarter and three quarters.
struct LatitudeCase {
    std::string name;
    std::vector<std::string> args;
    // Whether the parameter file sets qmin; the test then uses 3.
    bool qmin;
    // The largest part of the VBV buffer one picture may take, as a fraction.
    float maxVbvUse;
    // True when the quantiser's lower limit may sink with easy content.
    bool floorFollows;
    int threads;
};

class RateControlLatitude : public testing::TestWithParam<LatitudeCase> {};

TEST_P(RateControlLatitude, FollowsTheOutput) {
    const LatitudeCase& c = GetParam();
    EncoderParameters parameters;
    if (c.qmin) {
        parameters.qmin = 3;
    }
    const Plan plan = makePlan(options(c.args), parameters, ntscInput());
    EXPECT_FLOAT_EQ(plan.maxVbvUse, c.maxVbvUse);
    EXPECT_EQ(plan.quantiserFloorFollowsContent, c.floorFollows);
    EXPECT_EQ(plan.encoderThreads, c.threads);
}

// Worked for -y 20, which -s 1200 also gets by default: 14 coarsest I-pictures are 14 x 9900 =
// 138,600 of 327,680 bits, leaving 0.577 for one picture. With -y 10 the same sum gives 0.154,
// raised to 0.25; with -y 60 it gives 0.859, lowered to 0.75. The Video CD has the same 327,680
// bits as -y 20 yet gets 0.75, because its limit does not come from this sum.
INSTANTIATE_TEST_SUITE_P(
    Plan, RateControlLatitude,
    testing::Values(
        LatitudeCase{"VideoCd", {"-v"}, false, 0.75f, true, 1},
        LatitudeCase{"VideoCdWithQmin", {"-v"}, true, 0.75f, false, 1},
        // 330 macroblocks of 30 bits: -y 20 holds 33 coarsest I-pictures, -y 10 16.5, -y 60 99
        LatitudeCase{"SystemStream", {"-s", "1200"}, false, 1 - 14 * 9900 / 327680.0f, false, 1},
        LatitudeCase{"VideoOnly", {"-n", "-s", "1200"}, false, 1 - 14 * 9900 / 327680.0f, false, 1},
        LatitudeCase{"SmallBuffer", {"-s", "1200", "-y", "10"}, false, 0.25f, false, 1},
        LatitudeCase{"LargeBuffer", {"-s", "1200", "-y", "60"}, false, 0.75f, false, 1}),
    test::RowName());

// Pictures up to a Video CD's size keep pace on one encoder thread; larger ones take two.
TEST(Plan, LargerPicturesThanAVideoCdsTakeTwoEncoderThreads) {
    InputInfo input = ntscInput();
    input.width = 720;
    input.height = 576;
    EXPECT_EQ(makePlan(options({"-s", "4000", "-y", "0"}), {}, input).encoderThreads, 2);
    // Exactly a PAL Video CD's size, the largest that still takes one thread.
    input.width = 352;
    input.height = 288;
    EXPECT_EQ(makePlan(options({"-s", "1200"}), {}, input).encoderThreads, 1);
}

// A Video CD's levels without trellis weight every intra frequency alike; a matrix from the
// parameter file is the user's at every level, and other streams keep MPEG-1's default.
struct IntraMatrixCase {
    std::string name;
    std::vector<std::string> args;
    bool userMatrix;
    // Also says whether the plan must carry a matrix at all: nullopt means
    // plan.parameters.intraMatrix has to stay unset.
    std::optional<std::uint16_t> highestFrequencyWeight; // none: MPEG-1's default
};

class IntraMatrix : public testing::TestWithParam<IntraMatrixCase> {};

TEST_P(IntraMatrix, FollowsTheLevelAndTheParameterFile) {
    const IntraMatrixCase& c = GetParam();
    EncoderParameters parameters;
    if (c.userMatrix) {
        QuantMatrix user;
        user.fill(40);
        // Set after the fill, because the DC weight of an intra matrix is fixed and may not become
        // 40.
        user[0] = kIntraDcWeight;
        parameters.intraMatrix = user;
    }
    const Plan plan = makePlan(options(c.args), parameters, ntscInput());
    // Ends the test on a mismatch, so the matrix is not dereferenced below when the plan has none.
    ASSERT_EQ(plan.parameters.intraMatrix.has_value(), c.highestFrequencyWeight.has_value());
    if (c.highestFrequencyWeight) {
        EXPECT_EQ((*plan.parameters.intraMatrix)[0], kIntraDcWeight);
        // Entry 63 is the highest frequency, where a flat matrix and the default differ most: the
        // default's weights grow towards it, so 16 here shows the flat one.
        EXPECT_EQ((*plan.parameters.intraMatrix)[63], *c.highestFrequencyWeight);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Plan, IntraMatrix,
    testing::Values(IntraMatrixCase{"VideoCdLevel0", {"-v", "-m", "0"}, false, 16},
                    IntraMatrixCase{"VideoCdLevel1", {"-v", "-m", "1"}, false, 16},
                    IntraMatrixCase{"VideoCdLevel2", {"-v", "-m", "2"}, false, std::nullopt},
                    IntraMatrixCase{"VideoCdLevel4", {"-v", "-m", "4"}, false, std::nullopt},
                    IntraMatrixCase{"VideoCdUserMatrix", {"-v", "-m", "0"}, true, 40},
                    IntraMatrixCase{"SystemStream", {"-m", "0"}, false, std::nullopt},
                    IntraMatrixCase{"SystemUserMatrix", {"-m", "0"}, true, 40}),
    test::RowName());

// A Video CD has one B-picture between reference pictures, in open GOPs, and about every
// 10 s a GOP that a disc can begin with; the parameter file's b_frames and gop_size still rule.
struct BPictureCase {
    std::string name;
    std::vector<std::string> args;
    AVRational rate;
    // The parameter file's b_frames and gop_size; an empty value means the key is absent, which
    // differs from 0.
    std::optional<int> bFramesKey;
    std::optional<int> gopSizeKey;
    int bFrames;
    // Pictures from one GOP that a disc can begin with to the next; 0 when the plan asks for none.
    int cleanStartPictures;
};

class BPictures : public testing::TestWithParam<BPictureCase> {};

TEST_P(BPictures, FollowTheOutputAndTheParameterFile) {
    const BPictureCase& c = GetParam();
    EncoderParameters parameters;
    parameters.bFrames = c.bFramesKey;
    parameters.gopSize = c.gopSizeKey;
    InputInfo input = ntscInput();
    input.frameRate = c.rate;
    const Plan plan = makePlan(options(c.args), parameters, input);
    EXPECT_EQ(plan.bFrames, c.bFrames);
    EXPECT_EQ(plan.cleanStartPictures, c.cleanStartPictures);
    // Holds for a Video CD even with its B-pictures turned off, and for no other output.
    EXPECT_EQ(plan.bQuantFactor > 0, plan.output == OutputKind::VideoCd);
}

// The distance is the first whole number of GOPs that reaches 10 s. At 25 pictures a second 16
// GOPs of 15 last 9.6 s, so it takes 17, or 255 pictures. A GOP of 400 already lasts 16 s and
// counts alone. Without B-pictures no GOP refers back across its start, so nothing special is
// needed and the value is 0.
INSTANTIATE_TEST_SUITE_P(Plan, BPictures,
                         testing::Values(
                             // 17 GOPs of 15 (10.2 s) and of 18 (10.2 s)
                             BPictureCase{"PalVideoCd", {"-v"}, {25, 1}, {}, {}, 1, 255},
                             BPictureCase{"NtscVideoCd", {"-v"}, {30000, 1001}, {}, {}, 1, 306},
                             BPictureCase{"VideoCdWithoutBPictures", {"-v"}, {25, 1}, 0, {}, 0, 0},
                             BPictureCase{
                                 "VideoCdWithTwoBPictures", {"-v"}, {25, 1}, 2, {}, 2, 255},
                             BPictureCase{"VideoCdWithLongGops", {"-v"}, {25, 1}, {}, 400, 1, 400},
                             BPictureCase{"SystemStream", {"-s", "1200"}, {25, 1}, {}, {}, 1, 0}),
                         test::RowName());

} // namespace
} // namespace velmora::encoder

namespace velmora::encoder {
namespace {

// A phone's 1920x1080 stored a quarter turn from how it shows.
InputInfo portraitPhone() {
    // The fields hold the stored picture; orientation tells how to turn it. The 4:3 sample aspect
    // is deliberately not square, so that a plan which turned the size but not the aspect would be
    // noticed.
    InputInfo input = ntscInput();
    input.width = 1920;
    input.height = 1080;
    input.sampleAspect = {4, 3};
    input.orientation = Orientation{true, false, true};
    input.rotation = 90;
    return input;
}

TEST(Plan, TurnedSourcesAreSizedAndClippedAsShown) {
    Plan plan = makePlan(options({"-n", "-s", "8000", "-y", "0"}), {}, portraitPhone());
    EXPECT_EQ(plan.orientation, (Orientation{true, false, true}));
    EXPECT_EQ(plan.width, 1080);
    EXPECT_EQ(plan.height, 1920);
    // Cross-multiplied, so that 3:4 passes in whatever terms the fraction is kept.
    EXPECT_EQ(plan.sampleAspect.num * 4, plan.sampleAspect.den * 3); // turned with the picture
    ASSERT_EQ(plan.notes.size(), 1u);
    EXPECT_NE(plan.notes[0].chinese.find("旋轉 90°（逆時針）"), std::string::npos);
    // Taller than the stored picture, not than the shown one.
    plan = makePlan(options({"-n", "-s", "8000", "-y", "0", "-c", "1000", "1500"}), {},
                    portraitPhone());
    // Centred in the shown 1080x1920: (1080 - 1000) / 2 = 40 and (1920 - 1500) / 2 = 210. A height
    // of 1500 would be refused against the stored 1080 rows.
    EXPECT_EQ(plan.crop, (Rect{40, 210, 1000, 1500}));
    plan = makePlan(options({"-v"}), {}, portraitPhone());
    EXPECT_EQ(plan.picture.height, plan.height); // bars at the sides
    // Shown, the picture is 1080 x 3/4 = 810 wide for 1920 high, a ratio of 0.42. In a 4:3 frame
    // that is under a third of the width.
    EXPECT_LT(plan.picture.width, plan.width / 2);
}

TEST(Plan, HdrIsToneMappedAndSaysSo) {
    InputInfo input = ntscInput();
    // HLG is one of the HDR transfers; together with BT.2020 primaries it must bring in the tone
    // mapping and one note.
    input.transfer = AVCOL_TRC_ARIB_STD_B67;
    input.primaries = AVCOL_PRI_BT2020;
    Plan plan = makePlan(options({}), {}, input);
    EXPECT_NE(plan.colourFilters.find("tin=arib-std-b67"), std::string::npos);
    EXPECT_NE(plan.colourFilters.find("tonemap"), std::string::npos);
    ASSERT_EQ(plan.notes.size(), 1u);
    EXPECT_NE(plan.notes[0].english.find("HDR (HLG"), std::string::npos);
    // BT.2020 in standard dynamic range only changes primaries, quietly.
    input.transfer = AVCOL_TRC_BT2020_10;
    plan = makePlan(options({}), {}, input);
    // The conversion to BT.709 primaries remains, while the tonemap filter must be gone: the
    // transfer decides about tone mapping, not the primaries.
    EXPECT_NE(plan.colourFilters.find("p=bt709"), std::string::npos);
    EXPECT_EQ(plan.colourFilters.find("tonemap"), std::string::npos);
    EXPECT_TRUE(plan.notes.empty());
}

} // namespace
} // namespace velmora::encoder
