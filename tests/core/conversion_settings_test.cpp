#include "core/conversion_settings.h"
#include "tests/support/row_name.h"

#include <climits>
#include <gtest/gtest.h>

namespace velmora {
namespace {

using test::PrintTo;

TEST(ConversionSettings, DefaultsAndReset) {
    const ConversionSettings fresh;
    EXPECT_EQ(fresh.audioBitrateIndex, 7);
    EXPECT_EQ(fresh.frameRateIndex, -1);
    EXPECT_EQ(fresh.ignoreAviErrors, 1);
    EXPECT_EQ(fresh.systemKbits, 1200);
    EXPECT_EQ(fresh.systemKbytes, 150);
    EXPECT_EQ(fresh.audioLayerIndex, 1);
    EXPECT_EQ(fresh.vbvBufferSize, 20u);
    EXPECT_TRUE(fresh.inputPath.empty() && fresh.outputPath.empty() &&
                fresh.parameterFilePath.empty());

    ConversionSettings changed;
    changed.inputPath = "x.avi";
    changed.frameRateIndex = 3;
    changed.videoCdMode = 1;
    changed.vbvBufferSize = 999;
    EXPECT_NE(changed, fresh);
    changed.resetToDefaults();
    EXPECT_EQ(changed, fresh);
}

TEST(ConversionSettings, Tables) {
    EXPECT_EQ(audioBitrate(1, 7), 128);
    EXPECT_EQ(audioBitrate(1, 5), 96);
    EXPECT_EQ(audioBitrate(0, 5), 192);
    EXPECT_EQ(audioBitrate(0, 13), 448);
    EXPECT_EQ(audioBitrate(1, 13), 384);
    EXPECT_EQ(audioBitrate(0, 0), 32);
    // Outside the table: no crash, no value that could pass as a bitrate.
    EXPECT_EQ(audioBitrate(2, 0), 0);
    EXPECT_EQ(audioBitrate(1, -1), 0);
    EXPECT_EQ(audioBitrate(1, 14), 0);
    EXPECT_EQ(FrameRateChoices.front(), "23.976");
    EXPECT_EQ(FrameRateChoices.back(), "30");
    EXPECT_EQ(AudioLayerChoices[1], "Layer II");
}

struct KbytesCase {
    const char* name;
    std::int32_t kbits, kbytes;
};

class Kbytes : public testing::TestWithParam<KbytesCase> {};

TEST_P(Kbytes, FromKbitsDropTheFraction) {
    EXPECT_EQ(kbytesFromKbits(GetParam().kbits), GetParam().kbytes);
}

INSTANTIATE_TEST_SUITE_P(ConversionSettings, Kbytes,
                         testing::Values(KbytesCase{"Whole", 1200, 150},
                                         KbytesCase{"Fraction", 807, 100},
                                         KbytesCase{"NegativeFraction", -9, -1},
                                         KbytesCase{"BelowOne", 7, 0}),
                         test::RowName());

TEST(ConversionSettings, BitrateDerivations) {
    EXPECT_EQ(kbitsFromKbytes(101), 808);
    EXPECT_EQ(kbitsFromKbytes(-3), -24);
    EXPECT_EQ(kbitsFromKbytes(INT_MAX / 8), INT_MAX / 8 * 8);
    // Saturates: an overflow must not wrap into a value the start check accepts.
    EXPECT_EQ(kbitsFromKbytes(1 << 28), INT_MAX);
    EXPECT_EQ(kbitsFromKbytes(536870922), INT_MAX);
    EXPECT_EQ(kbitsFromKbytes(INT_MIN), INT_MIN);
    EXPECT_EQ(kbitsFromKbytes(-(1 << 28) - 1), INT_MIN);

    ConversionSettings s;
    s.systemKbits = 161;
    s.kbytesFromKbits();
    EXPECT_EQ(s.systemKbytes, 20);
    s.systemKbytes = 3;
    s.kbitsFromKbytes();
    EXPECT_EQ(s.systemKbits, 24);
}

struct OutputPathCase {
    const char* name;
    const char* input;
    const char* output;
};

const OutputPathCase kOutputPaths[] = {
    OutputPathCase{"DosPath", R"(C:\VIDEO\CLIP.AVI)", R"(C:\VIDEO\CLIP.mpg)"},
    OutputPathCase{"DosPathWithoutExtension", R"(C:\VIDEO\CLIP)", R"(C:\VIDEO\CLIP.mpg)"},
    OutputPathCase{"DotsInTheName", R"(C:\A.B.AVI)", R"(C:\A.B.mpg)"},
    // A dot in a folder name is not the file's extension.
    OutputPathCase{"DotInAFolderName", R"(C:\MY.DIR\CLIP)", R"(C:\MY.DIR\CLIP.mpg)"},
    OutputPathCase{"DotInAPosixFolderName", "/home/u/my.dir/clip", "/home/u/my.dir/clip.mpg"},
    OutputPathCase{"PosixPath", "/home/u/clip.avi", "/home/u/clip.mpg"},
    // A leading dot names a hidden file, not an extension.
    OutputPathCase{"HiddenFile", "/home/u/.clip", "/home/u/.clip.mpg"},
    OutputPathCase{"HiddenFileWithExtension", "/home/u/.clip.avi", "/home/u/.clip.mpg"},
    OutputPathCase{"TrailingDot", "clip.", "clip.mpg"},
    OutputPathCase{"Empty", "", ".mpg"},
    OutputPathCase{"Chinese", "影片 一.avi", "影片 一.mpg"},
};

class OutputPaths : public testing::TestWithParam<OutputPathCase> {};

TEST_P(OutputPaths, AreDerivedFromTheInput) {
    EXPECT_EQ(deriveOutputPath(GetParam().input), GetParam().output);
}

INSTANTIATE_TEST_SUITE_P(ConversionSettings, OutputPaths, testing::ValuesIn(kOutputPaths),
                         test::RowName());

TEST(ConversionSettings, LongOutputPathIsDerivedWhole) {
    const std::string longName = "/tmp/" + std::string(300, 'x');
    EXPECT_EQ(deriveOutputPath(longName + ".avi"), longName + ".mpg");
}

} // namespace
} // namespace velmora
