#include "encoder/encode/quantiser_floor.h"
#include "encoder/errors.h"
#include "encoder/front_end/progress_text.h"
#include "encoder/setup/options.h"
#include "encoder/setup/parameter_file.h"
#include "encoder/setup/plan.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace velmora::encoder {
namespace {

std::vector<std::string_view> words(const std::vector<std::string>& args) {
    return {args.begin(), args.end()};
}

Options parse(const std::vector<std::string>& args) {
    const auto views = words(args);
    return parseOptions(views);
}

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

    const Options videoOnly = parse(
        {"-m", "2", "-s", "1200", "-y", "20", "-c", "352", "240", "-n", "-f", "4", "in.avi", ""});
    EXPECT_TRUE(videoOnly.videoOnly);
    ASSERT_TRUE(videoOnly.clip);
    EXPECT_EQ(*videoOnly.clip, (std::pair{352, 240}));
    EXPECT_EQ(videoOnly.frameRateCode, 4);
    EXPECT_EQ(videoOnly.outputPath, "");

    const Options videoCd =
        parse({"-e", "-p", "my params.par", "-j", "-m", "0", "-v", "in", "out"});
    EXPECT_TRUE(videoCd.videoCd);
    EXPECT_TRUE(videoCd.forceStereo);
    EXPECT_EQ(videoCd.parameterFile, "my params.par");
}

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

struct BadLine {
    std::vector<std::string> args;
    std::string message; // a piece of the Chinese line
};

TEST(Options, BadLinesAreRefusedWithOneLineNamingOptionAndValue) {
    const std::vector<BadLine> cases{
        {{}, "缺少輸入與輸出"},
        {{"in.avi"}, "缺少輸出檔名"},
        {{"-m", "5", "in", "out"}, "-m 的值「5」無效：允許 0 到 4"},
        {{"-m", "-1", "in", "out"}, "-m 的值「-1」"},
        {{"-m", "2x", "in", "out"}, "-m 的值「2x」"},
        {{"-s", "79", "in", "out"}, "-s 的值「79」無效：允許 80 到 100000"},
        {{"-y", "1024", "in", "out"}, "-y 的值「1024」"},
        {{"-c", "5001", "0", "in", "out"}, "-c 的值「5001」"},
        {{"-f", "6", "in", "out"}, "-f 的值「6」無效：允許 0 到 5"},
        {{"-v", "-f", "0", "in", "out"}, "-f 不能與 -v 同用"},
        {{"-l", "3", "in", "out"}, "-l 的值「3」"},
        {{"-a", "100", "in", "out"}, "-a 的值 100 不是 Layer II 允許的位元率"},
        {{"-a", "448", "in", "out"}, "-a 的值 448"},
        {{"-l", "1", "-a", "48", "in", "out"}, "-a 的值 48 不是 Layer I 允許的位元率"},
        {{"-x", "in", "out"}, "未知的選項「-x」"},
        {{"-m", "1", "-m", "2", "in", "out"}, "-m 只能出現一次"},
        {{"-s", "in", "out"}, "-s 缺少數值"},
        {{"-c", "352", "in", "out"}, "-c 缺少數值"},
        {{"-p", "", "in", "out"}, "參數檔名是空的"},
        {{"-v", "-s", "1200", "in", "out"}, "-s 不能與 -v 同用"},
        {{"-v", "-n", "in", "out"}, "-n 不能與 -v 同用"},
        {{"-n", "-a", "128", "in", "out"}, "-a 不能與 -n 同用"},
        {{"-n", "-j", "in", "out"}, "-j 不能與 -n 同用"},
        {{"-h", "in", "out"}, "-h 必須單獨使用"},
        {{"-m", "1", "", "out"}, "輸入檔名是空的"},
    };
    for (const auto& bad : cases) {
        try {
            parse(bad.args);
            ADD_FAILURE() << "accepted: " << testing::PrintToString(bad.args);
        } catch (const EncoderError& error) {
            EXPECT_EQ(error.code(), ExitCode::Usage);
            EXPECT_NE(error.chinese().find(bad.message), std::string::npos)
                << error.chinese() << " / expected: " << bad.message;
            EXPECT_FALSE(error.english().empty());
        }
    }
}

TEST(Options, Layer2BitrateDependsOnChannelMode) {
    EXPECT_TRUE(layer2BitrateAllowed(32, 1));
    EXPECT_FALSE(layer2BitrateAllowed(32, 2));
    EXPECT_TRUE(layer2BitrateAllowed(192, 1));
    EXPECT_FALSE(layer2BitrateAllowed(224, 1));
    EXPECT_TRUE(layer2BitrateAllowed(384, 2));
    EXPECT_FALSE(layer2BitrateAllowed(80, 2));
}

TEST(ParameterFile, KeysCommentsAndMatrices) {
    std::string text = "# ours\n\n gop_size = 12 \nb_frames=1 # trailing comment\r\nqmin = 2\n"
                       "qmax = 20\nme_range = 64\nclosed_gop = yes\nintra_matrix = 8";
    for (int i = 1; i < 64; ++i) {
        text += ", 16";
    }
    text += "\ninter_matrix =";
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
    EXPECT_EQ((*p.intraMatrix)[0], 8);
    EXPECT_EQ((*p.intraMatrix)[63], 16);
    ASSERT_TRUE(p.interMatrix);
    EXPECT_EQ(parseParameterText("", "empty.par"), EncoderParameters{});
}

TEST(ParameterFile, NotepadByteOrderMarkAndCrlfAreRead) {
    const EncoderParameters p =
        parseParameterText("\xEF\xBB\xBFgop_size = 12\r\n# note\r\nclosed_gop = yes\r\n", "p.par");
    EXPECT_EQ(p.gopSize, 12);
    EXPECT_EQ(p.closedGop, true);
    // Only a mark at the very start is one; elsewhere it is part of a key.
    EXPECT_THROW(parseParameterText("gop_size = 12\n\xEF\xBB\xBFqmax = 9\n", "p.par"),
                 EncoderError);
}

TEST(ParameterFile, BadLinesNameFileLineAndReason) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"gop_size = 12\nspeed = 3\n", "參數檔 p.par 第 2 行：未知的鍵「speed」"},
        {"gop_size 12\n", "第 1 行：「gop_size 12」不是 key = value"},
        {"gop_size = 0\n", "第 1 行：gop_size 的值「0」無效：允許 1 到 1000"},
        {"b_frames = 5\n", "b_frames 的值「5」"},
        {"qmin = 32\n", "qmin 的值「32」"},
        {"qmax = x\n", "qmax 的值「x」"},
        {"closed_gop = maybe\n", "closed_gop 的值「maybe」無效"},
        {"gop_size = 3\ngop_size = 4\n", "第 2 行：鍵「gop_size」重複出現"},
        {"intra_matrix = 8 16 16\n", "intra_matrix 需要 64 個數值，卻有 3 個"},
        {"inter_matrix = " + std::string(64 * 2, ' ') + "\n", "需要 64 個數值，卻有 0 個"},
        {"qmin = 10\nqmax = 5\n", "qmin 10 大於 qmax 5"},
    };
    for (const auto& [text, message] : cases) {
        try {
            parseParameterText(text, "p.par");
            ADD_FAILURE() << "accepted: " << text;
        } catch (const EncoderError& error) {
            EXPECT_EQ(error.code(), ExitCode::Usage);
            EXPECT_NE(error.chinese().find(message), std::string::npos) << error.chinese();
        }
    }
    std::string firstNotEight = "intra_matrix =";
    for (int i = 0; i < 64; ++i) {
        firstNotEight += " 16";
    }
    EXPECT_THROW(parseParameterText(firstNotEight, "p.par"), EncoderError);
}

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
    EXPECT_EQ(plan.videoBitrate, 1042000);
    EXPECT_EQ(plan.videoMaxRate, plan.videoBitrate);
    EXPECT_EQ(plan.vbvBufferBits, 20 * 16384);
    EXPECT_EQ(plan.frameRateCode, 4);
    EXPECT_EQ(plan.estimatedFrames, 60);
    EXPECT_TRUE(plan.notes.empty());
}

TEST(Plan, FrameRatesBecomeLegal) {
    struct Case {
        AVRational source;
        std::vector<std::string> args;
        int code;
    };
    const std::vector<Case> cases{
        {{15, 1}, {}, 1},
        {{25, 2}, {}, 1},
        {{24, 1}, {}, 2},
        {{30000, 1001}, {}, 4},
        {{50, 1}, {}, 6},
        {{25, 1}, {"-f", "5"}, 5},
        {{15, 1}, {"-v"}, 4},
        {{25, 1}, {"-v"}, 3},
        {{24000, 1001}, {"-v"}, 1},
        {{50, 1}, {"-v"}, 3},
        {{0, 1}, {}, 3},
        // -f 0: the window's box checked without a rate; the source decides.
        {{25, 1}, {"-n", "-f", "0"}, 3},
        {{15, 1}, {"-n", "-f", "0"}, 1},
        {{0, 1}, {"-n", "-f", "0"}, 3},
    };
    for (const auto& c : cases) {
        InputInfo input = ntscInput();
        input.frameRate = c.source;
        const Plan plan = makePlan(options(c.args), {}, input);
        EXPECT_EQ(plan.frameRateCode, c.code) << c.source.num << "/" << c.source.den;
    }
}

TEST(Plan, UnchosenFrameRateIsNoted) {
    const Plan plan = makePlan(options({"-n", "-f", "0"}), {}, ntscInput());
    EXPECT_EQ(plan.frameRateCode, 4);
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
    EXPECT_EQ(plan.crop, (Rect{158, 0, 321, 480}));
    EXPECT_TRUE(plan.notes.empty());
    for (const auto& args :
         {std::vector<std::string>{"-c", "641", "0"}, std::vector<std::string>{"-c", "0", "481"},
          std::vector<std::string>{"-c", "8", "8"}}) {
        try {
            makePlan(options(args), {}, input);
            ADD_FAILURE() << args[1] << "x" << args[2];
        } catch (const EncoderError& error) {
            EXPECT_EQ(error.code(), ExitCode::Usage);
            EXPECT_NE(error.chinese().find("選項 -c"), std::string::npos);
        }
    }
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
    EXPECT_EQ(plan.picture, (Rect{0, 30, 352, 180}));
    EXPECT_EQ(plan.videoBitrate, 1150000);
    EXPECT_EQ(plan.videoMinRate, 1150000);
    EXPECT_EQ(plan.vbvBufferBits, 327680);
    EXPECT_EQ(plan.bFrames, 0);
    EXPECT_EQ(plan.gopSize, 18);
    EXPECT_EQ(plan.packetSize, 2324);
    EXPECT_EQ(plan.audioConfig.sampleRate, 44100);
    EXPECT_EQ(plan.audioConfig.channels, 2);
    EXPECT_EQ(plan.audioConfig.bitrateKbits, 224);
}

TEST(Plan, AudioFollowsTheSourceAndTheLayerTable) {
    InputInfo mono = ntscInput();
    mono.channels = 1;
    mono.sampleRate = 22050;
    Plan plan = makePlan(options({}), {}, mono);
    EXPECT_EQ(plan.audioConfig.channels, 1);
    EXPECT_EQ(plan.audioConfig.sampleRate, 44100);
    EXPECT_EQ(makePlan(options({"-j"}), {}, mono).audioConfig.channels, 2);
    EXPECT_THROW(makePlan(options({"-a", "256"}), {}, mono), EncoderError);
    EXPECT_NO_THROW(makePlan(options({"-j", "-a", "256"}), {}, mono));
    EXPECT_THROW(makePlan(options({"-a", "48"}), {}, ntscInput()), EncoderError);
    EXPECT_EQ(mpegSampleRate(8000), 32000);
    EXPECT_EQ(mpegSampleRate(11025), 44100);
    EXPECT_EQ(mpegSampleRate(96000), 48000);
    EXPECT_EQ(mpegSampleRate(48000), 48000);

    InputInfo silent = ntscInput();
    silent.hasAudio = false;
    plan = makePlan(options({"-s", "1200"}), {}, silent);
    EXPECT_FALSE(plan.audio);
    EXPECT_EQ(plan.videoBitrate, 1170000);
    ASSERT_EQ(plan.notes.size(), 1u);
}

TEST(Plan, RatesThatCannotMakeAValidStreamAreRefused) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
        {{"-s", "150", "-a", "128"}, "選項 -s 的值 150 太小"},
        {{"-s", "4000", "-y", "1"}, "選項 -y 的值 1 太小"},
    };
    for (const auto& [args, message] : cases) {
        try {
            makePlan(options(args), {}, ntscInput());
            ADD_FAILURE() << message;
        } catch (const EncoderError& error) {
            EXPECT_EQ(error.code(), ExitCode::Usage);
            EXPECT_NE(error.chinese().find(message), std::string::npos) << error.chinese();
        }
    }
    // 0 picks a size that suits the rate: 40 KiB up to about 1 Mbit/s, then 0.3 s of video.
    EXPECT_EQ(makePlan(options({"-s", "1200", "-y", "0"}), {}, ntscInput()).vbvBufferBits,
              20 * 16384);
    EXPECT_EQ(makePlan(options({"-s", "4000", "-y", "0"}), {}, ntscInput()).vbvBufferBits,
              70 * 16384);
    // The window's widest values still make a stream.
    EXPECT_NO_THROW(makePlan(options({"-s", "4000", "-y", "20"}), {}, ntscInput()));
    EXPECT_NO_THROW(makePlan(options({"-s", "80", "-n", "-y", "0"}), {}, ntscInput()));
}

TEST(Plan, LargePicturesNeedABufferAndRateForTheirIPictures) {
    InputInfo uhd = ntscInput();
    uhd.width = 3840;
    uhd.height = 2160;
    uhd.frameRate = {25, 1};
    struct Case {
        std::vector<std::string> args;
        std::string message; // empty: accepted
    };
    const std::vector<Case> cases{
        // 32400 macroblocks of at least 30 bits, in three quarters of the buffer: 80 units.
        {{"-s", "4000", "-y", "20"}, "選項 -y 的值 20 太小：3840×2160 的 I 畫面"},
        {{"-s", "4000", "-y", "79"}, "至少 80"},
        {{"-s", "4000", "-y", "80"}, ""},
        {{"-s", "4000", "-y", "0"}, ""},
        // One coarsest I-picture per GOP (0.6 s) needs 1.62 Mbit/s of video.
        {{"-n", "-s", "1600", "-y", "0"},
         "選項 -s 的值 1600 太小：3840×2160 的畫面即使用最粗的量化也需要至少 1620"},
        {{"-n", "-s", "1620", "-y", "0"}, ""},
    };
    for (const auto& c : cases) {
        try {
            makePlan(options(c.args), {}, uhd);
            EXPECT_TRUE(c.message.empty()) << testing::PrintToString(c.args);
        } catch (const EncoderError& error) {
            EXPECT_EQ(error.code(), ExitCode::Usage);
            EXPECT_FALSE(c.message.empty()) << error.chinese();
            EXPECT_NE(error.chinese().find(c.message), std::string::npos) << error.chinese();
        }
    }
    // -y 0 gives large pictures 500 bits per macroblock: 32400 x 500 bits.
    EXPECT_EQ(makePlan(options({"-s", "4000", "-y", "0"}), {}, uhd).vbvBufferBits, 989 * 16384);
}

TEST(Plan, ParameterFileOverridesGop) {
    EncoderParameters parameters;
    parameters.gopSize = 6;
    parameters.bFrames = 0;
    const Plan plan = makePlan(options({}), parameters, ntscInput());
    EXPECT_EQ(plan.gopSize, 6);
    EXPECT_EQ(plan.bFrames, 0);
}

// Only a Video CD, whose rate is fixed, lets easy content reach the finest quantiser and its
// I-pictures take most of the buffer, on one encoder thread for its small pictures; the parameter
// file's qmin stays the user's floor.
TEST(Plan, RateControlLatitudeFollowsTheOutput) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        bool qmin;
        float maxVbvUse;
        bool floorFollows;
        int threads;
    };
    const std::vector<Case> cases{
        {"Video CD", {"-v"}, false, 0.75f, true, 1},
        {"Video CD with qmin", {"-v"}, true, 0.75f, false, 1},
        {"system stream", {"-s", "1200"}, false, 0.25f, false, 2},
        {"video only", {"-n", "-s", "1200"}, false, 0.25f, false, 2},
    };
    for (const Case& c : cases) {
        EncoderParameters parameters;
        if (c.qmin) {
            parameters.qmin = 3;
        }
        const Plan plan = makePlan(options(c.args), parameters, ntscInput());
        EXPECT_FLOAT_EQ(plan.maxVbvUse, c.maxVbvUse) << c.name;
        EXPECT_EQ(plan.quantiserFloorFollowsContent, c.floorFollows) << c.name;
        EXPECT_EQ(plan.encoderThreads, c.threads) << c.name;
    }
}

// Each case codes GOPs of 15 pictures of 1000 bytes at a scale, with so many bytes of stuffing in
// each picture, and reads the floor at the next I-picture.
TEST(QuantiserFloor, FinestScaleOnlyWhileAGopStuffs) {
    struct Gop {
        double quantiser;
        int stuffing; // bytes of 1000 per picture
    };
    struct Case {
        const char* name;
        std::vector<Gop> gops;
        int floorAfter;
    };
    const std::vector<Case> cases{
        {"hard footage never stuffs", {{4.0, 0}, {2.0, 0}, {2.0, 5}}, 2},
        {"a GOP that stuffed opens scale 1", {{2.0, 0}, {2.0, 50}}, 1},
        {"stuffing just under the mark is not enough", {{2.0, 49}}, 2},
        {"still stuffing at scale 1 keeps it", {{2.0, 300}, {1.0, 200}}, 1},
        {"no stuffing but easy at scale 1 keeps it", {{2.0, 300}, {1.2, 0}}, 1},
        {"no stuffing and harder withdraws it", {{2.0, 300}, {1.8, 0}}, 2},
        {"harder but still stuffing keeps it", {{2.0, 300}, {1.8, 20}}, 1},
    };
    for (const Case& c : cases) {
        QuantiserFloor floor;
        for (const Gop& gop : c.gops) {
            for (int i = 0; i < 15; ++i) {
                floor.picture(i == 0, gop.quantiser, 1000, gop.stuffing);
            }
        }
        EXPECT_EQ(floor.picture(true, 2.0, 1000, 0), c.floorAfter) << c.name;
    }
}

TEST(QuantiserFloor, StuffingIsTheZeroBytesAtThePicturesEnd) {
    const unsigned char coded[] = {0x00, 0x00, 0x01, 0x00, 0x5A, 0x80};
    const unsigned char stuffed[] = {0x00, 0x00, 0x01, 0x00, 0x5A, 0x80, 0x00, 0x00, 0x00};
    const unsigned char empty[] = {0x00, 0x00};
    EXPECT_EQ(trailingStuffing(coded, sizeof coded), 0);
    EXPECT_EQ(trailingStuffing(stuffed, sizeof stuffed), 3);
    EXPECT_EQ(trailingStuffing(empty, sizeof empty), 2);
}

TEST(ProgressText, LineAndSummary) {
    const std::string line = progressLine({150, 300, 2.0}, 30);
    EXPECT_NE(line.find("50%"), std::string::npos) << line;
    EXPECT_NE(line.find("150/300"), std::string::npos);
    EXPECT_NE(line.find("75.0 fps"), std::string::npos);
    EXPECT_NE(line.find("2.50×"), std::string::npos);
    EXPECT_NE(line.find("ETA 00:02"), std::string::npos);
    EXPECT_EQ(clockText(3725), "1:02:05");
    EXPECT_EQ(clockText(-1), "--:--");
}

} // namespace
} // namespace velmora::encoder
