#include "encoder/layer1/bitstream.h"
#include "encoder/layer1/tables.h"
#include "tests/layer1/support.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

namespace velmora::layer1::test {
namespace {

struct SnrCase {
    SignalKind signal;
    int sampleRate;
    ChannelMode mode;
    int kbps;
    double floorDb;
};

int channelsOf(ChannelMode mode) {
    return mode == ChannelMode::Mono ? 1 : 2;
}

class SnrTest : public ::testing::TestWithParam<SnrCase> {};

TEST_P(SnrTest, BothDecodersGiveEveryFrameBackAboveTheFloor) {
    const SnrCase& c = GetParam();
    const int channels = channelsOf(c.mode);
    const int frames = c.sampleRate / kFrameSamples;
    const auto input = fromS16(toS16(makeSignal(c.signal, c.sampleRate, channels, frames)));
    const Encoded encoded = encodeAll({c.sampleRate, channels, c.mode, c.kbps}, toS16(input));
    for (const auto& [name, decoded] :
         {std::pair{"libavcodec", decodeWithLibavcodec(encoded.bytes)},
          std::pair{"mpg123", decodeWithMpg123(encoded.bytes)}}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(decoded.errors, 0) << decoded.log;
        EXPECT_EQ(decoded.channels, channels);
        EXPECT_EQ(decoded.sampleRate, c.sampleRate);
        EXPECT_EQ(decoded.frames, static_cast<int>(encoded.frameSizes.size()));
        EXPECT_EQ(decoded.samples.size(), encoded.frameSizes.size() * kFrameSamples * channels);
        const auto snr = snrDb(input, decoded, kDelaySamples);
        for (std::size_t ch = 0; ch < snr.size(); ++ch) {
            EXPECT_GE(snr[ch], c.floorDb) << "channel " << ch;
        }
    }
}

// Floors sit a little under what each case measured when it was written; they rise with the
// bitrate because the noise left after masking is spent on fidelity.
using S = SignalKind;
using M = ChannelMode;
const SnrCase kSnrCases[] = {
    {S::Tones, 44100, M::Mono, 32, 18},          {S::Tones, 44100, M::Mono, 64, 40},
    {S::Tones, 44100, M::Mono, 128, 51},         {S::Tones, 44100, M::Mono, 192, 58},
    {S::Tones, 44100, M::Mono, 256, 66},         {S::Tones, 44100, M::Mono, 384, 79},
    {S::Tones, 44100, M::Stereo, 64, 21},        {S::Tones, 44100, M::Stereo, 128, 40},
    {S::Tones, 44100, M::Stereo, 192, 46},       {S::Tones, 44100, M::Stereo, 256, 50},
    {S::Tones, 44100, M::Stereo, 384, 59},       {S::Tones, 44100, M::Stereo, 448, 64},
    {S::Tones, 48000, M::Stereo, 128, 39},       {S::Tones, 32000, M::Stereo, 128, 43},
    {S::Tones, 44100, M::JointStereo, 128, 41},  {S::Tones, 44100, M::DualChannel, 128, 40},
    {S::Tones, 48000, M::Stereo, 256, 60},       {S::Tones, 32000, M::Stereo, 256, 59},
    {S::Tones, 44100, M::JointStereo, 256, 52},  {S::Tones, 44100, M::DualChannel, 256, 51},
    {S::Sweep, 44100, M::Mono, 32, 17},          {S::Sweep, 44100, M::Mono, 64, 21},
    {S::Sweep, 44100, M::Mono, 128, 35},         {S::Sweep, 44100, M::Mono, 192, 60},
    {S::Sweep, 44100, M::Mono, 256, 70},         {S::Sweep, 44100, M::Mono, 384, 78},
    {S::Sweep, 44100, M::Stereo, 64, 19},        {S::Sweep, 44100, M::Stereo, 128, 21},
    {S::Sweep, 44100, M::Stereo, 192, 32},       {S::Sweep, 44100, M::Stereo, 256, 57},
    {S::Sweep, 44100, M::Stereo, 384, 75},       {S::Sweep, 44100, M::Stereo, 448, 78},
    {S::Sweep, 48000, M::Stereo, 128, 20},       {S::Sweep, 32000, M::Stereo, 128, 30},
    {S::Sweep, 44100, M::JointStereo, 128, 21},  {S::Sweep, 44100, M::DualChannel, 128, 21},
    {S::Sweep, 48000, M::Stereo, 256, 53},       {S::Sweep, 32000, M::Stereo, 256, 68},
    {S::Sweep, 44100, M::JointStereo, 256, 56},  {S::Sweep, 44100, M::DualChannel, 256, 35},
    {S::Noise, 44100, M::Mono, 32, 0},           {S::Noise, 44100, M::Mono, 64, 0},
    {S::Noise, 44100, M::Mono, 128, 3},          {S::Noise, 44100, M::Mono, 192, 15},
    {S::Noise, 44100, M::Mono, 256, 24},         {S::Noise, 44100, M::Mono, 384, 42},
    {S::Noise, 44100, M::Stereo, 64, 0},         {S::Noise, 44100, M::Stereo, 128, 0},
    {S::Noise, 44100, M::Stereo, 192, 1},        {S::Noise, 44100, M::Stereo, 256, 3},
    {S::Noise, 44100, M::Stereo, 384, 15},       {S::Noise, 44100, M::Stereo, 448, 20},
    {S::Noise, 48000, M::Stereo, 128, 0},        {S::Noise, 32000, M::Stereo, 128, 1},
    {S::Noise, 44100, M::JointStereo, 128, 0},   {S::Noise, 44100, M::DualChannel, 128, 0},
    {S::Noise, 48000, M::Stereo, 256, 2},        {S::Noise, 32000, M::Stereo, 256, 13},
    {S::Noise, 44100, M::JointStereo, 256, 2},   {S::Noise, 44100, M::DualChannel, 256, 3},
    {S::Speech, 44100, M::Mono, 32, 9},          {S::Speech, 44100, M::Mono, 64, 12},
    {S::Speech, 44100, M::Mono, 128, 17},        {S::Speech, 44100, M::Mono, 192, 29},
    {S::Speech, 44100, M::Mono, 256, 38},        {S::Speech, 44100, M::Mono, 384, 56},
    {S::Speech, 44100, M::Stereo, 64, 7},        {S::Speech, 44100, M::Stereo, 128, 11},
    {S::Speech, 44100, M::Stereo, 192, 14},      {S::Speech, 44100, M::Stereo, 256, 17},
    {S::Speech, 44100, M::Stereo, 384, 28},      {S::Speech, 44100, M::Stereo, 448, 33},
    {S::Speech, 48000, M::Stereo, 128, 11},      {S::Speech, 32000, M::Stereo, 128, 13},
    {S::Speech, 44100, M::JointStereo, 128, 12}, {S::Speech, 44100, M::DualChannel, 128, 12},
    {S::Speech, 48000, M::Stereo, 256, 16},      {S::Speech, 32000, M::Stereo, 256, 26},
    {S::Speech, 44100, M::JointStereo, 256, 16}, {S::Speech, 44100, M::DualChannel, 256, 17},
    {S::Music, 44100, M::Mono, 32, 8},           {S::Music, 44100, M::Mono, 64, 18},
    {S::Music, 44100, M::Mono, 128, 25},         {S::Music, 44100, M::Mono, 192, 37},
    {S::Music, 44100, M::Mono, 256, 47},         {S::Music, 44100, M::Mono, 384, 65},
    {S::Music, 44100, M::Stereo, 64, 9},         {S::Music, 44100, M::Stereo, 128, 18},
    {S::Music, 44100, M::Stereo, 192, 20},       {S::Music, 44100, M::Stereo, 256, 26},
    {S::Music, 44100, M::Stereo, 384, 38},       {S::Music, 44100, M::Stereo, 448, 43},
    {S::Music, 48000, M::Stereo, 128, 14},       {S::Music, 32000, M::Stereo, 128, 16},
    {S::Music, 44100, M::JointStereo, 128, 20},  {S::Music, 44100, M::DualChannel, 128, 18},
    {S::Music, 48000, M::Stereo, 256, 25},       {S::Music, 32000, M::Stereo, 256, 33},
    {S::Music, 44100, M::JointStereo, 256, 29},  {S::Music, 44100, M::DualChannel, 256, 25},
};

INSTANTIATE_TEST_SUITE_P(Signals, SnrTest, ::testing::ValuesIn(kSnrCases),
                         [](const ::testing::TestParamInfo<SnrCase>& info) {
                             const SnrCase& c = info.param;
                             return std::string(nameOf(c.signal)) + "_" + nameOf(c.mode) + "_" +
                                    std::to_string(c.sampleRate) + "_" + std::to_string(c.kbps);
                         });

// One subband-0 sample through a float decoder traces the synthesis window times a known cosine,
// which must be our analysis window times 32.
TEST(AnalysisWindow, MatchesTheSynthesisWindowOfAnIndependentDecoder) {
    constexpr int kBitrate = 448;
    constexpr int kRate = 48000;
    constexpr int kFrames = 3;
    constexpr int kZeroCode = 16383;
    constexpr int kTopCode = 32766;
    constexpr int kLevels = 32767;
    std::vector<std::uint8_t> stream;
    for (int f = 0; f < kFrames; ++f) {
        FrameHeader header;
        header.bitrateIndex = bitrateIndex(kBitrate);
        header.sampleRateIndex = sampleRateIndex(kRate);
        header.mode = HeaderMode::Mono;
        FrameContent content;
        if (f == 0) {
            content.allocation[0][0] = kMaxAllocation;
            content.scalefactor[0][0] = 3; // 1.0
            for (auto& block : content.sample[0]) {
                block[0] = kZeroCode;
            }
            content.sample[0][0][0] = kTopCode;
        }
        std::vector<std::uint8_t> frame(frameBytes(kBitrate, kRate, false));
        packFrame(header, content, frame);
        stream.insert(stream.end(), frame.begin(), frame.end());
    }
    const Decoded decoded = decodeWithLibavcodec(stream, "mp1float");
    ASSERT_EQ(decoded.errors, 0);
    ASSERT_EQ(decoded.samples.size(), std::size_t{kFrames} * kFrameSamples);

    const double amplitude = static_cast<double>(2 * kTopCode + 1 - kLevels) / kLevels;
    const auto& window = analysisWindow();
    int compared = 0;
    for (int block = 0; block < kWindowLength / kSubbands; ++block) {
        for (int j = 0; j < kSubbands; ++j) {
            const int i = j + kSubbands * (block % 2);
            const double cosine = std::cos((16 + i) * std::numbers::pi / 64.0) * amplitude;
            if (std::fabs(cosine) < 1e-3) {
                continue; // this tap never reaches the output
            }
            const int tap = block * kSubbands + j;
            const double synthesis = decoded.samples[tap] / cosine;
            EXPECT_NEAR(synthesis, 32.0 * window[tap], 2e-6) << "tap " << tap;
            ++compared;
        }
    }
    EXPECT_GT(compared, 500);
}

// With the bits spread for fidelity alone at the top bitrate, the round trip shows what the
// filterbank and quantiser lose: little.
TEST(RoundTrip, SignalToNoiseAllocationAtTheTopBitrateIsNearlyTransparent) {
    constexpr int kRate = 44100;
    const int frames = kRate / kFrameSamples;
    for (const SignalKind signal : {SignalKind::Sweep, SignalKind::Tones}) {
        SCOPED_TRACE(nameOf(signal));
        const auto input = fromS16(toS16(makeSignal(signal, kRate, 2, frames)));
        const Encoded encoded = encodeAll({kRate, 2, ChannelMode::Stereo, 448}, toS16(input),
                                          Allocation::SignalToNoise);
        const Decoded decoded = decodeWithLibavcodec(encoded.bytes, "mp1float");
        EXPECT_EQ(decoded.errors, 0);
        for (const double snr : snrDb(input, decoded, kDelaySamples)) {
            EXPECT_GT(snr, 64.0);
        }
    }
}

int headerMode(const std::vector<std::uint8_t>& stream, std::size_t offset) {
    return stream[offset + 3] >> 6;
}
int modeExtension(const std::vector<std::uint8_t>& stream, std::size_t offset) {
    return (stream[offset + 3] >> 4) & 3;
}

TEST(JointStereo, EveryFrameKeepsTheModeAndTheBoundNarrowsWhenBitsRunShort) {
    constexpr int kRate = 44100;
    const int frames = kRate / kFrameSamples;
    const auto input = toS16(makeSignal(SignalKind::Music, kRate, 2, frames));
    for (const int kbps : {64, 448}) {
        const Encoded encoded = encodeAll({kRate, 2, ChannelMode::JointStereo, kbps}, input);
        std::size_t offset = 0;
        std::array<int, 4> bounds{};
        for (const std::size_t size : encoded.frameSizes) {
            EXPECT_EQ(headerMode(encoded.bytes, offset), 1);
            ++bounds[modeExtension(encoded.bytes, offset)];
            offset += size;
        }
        if (kbps == 64) {
            EXPECT_GT(bounds[0] + bounds[1], frames / 2) << "64 kbit/s should narrow the bound";
        } else {
            EXPECT_GT(bounds[3], frames / 2) << "448 kbit/s should keep the widest bound";
        }
    }
}

// Intensity coding shares one waveform, but each channel keeps its own level: treble that is
// only in the left channel must not leak into the right one.
TEST(JointStereo, IntensityKeepsEachChannelsLevel) {
    constexpr int kRate = 44100;
    const int frames = kRate / kFrameSamples;
    std::vector<float> input(static_cast<std::size_t>(frames) * kFrameSamples * 2);
    for (std::size_t i = 0; i < input.size() / 2; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double bass = 0.3 * std::sin(2.0 * std::numbers::pi * 200.0 * t);
        input[2 * i] =
            static_cast<float>(bass + 0.2 * std::sin(2.0 * std::numbers::pi * 12000.0 * t));
        input[2 * i + 1] = static_cast<float>(bass);
    }
    const Encoded encoded = encodeAll({kRate, 2, ChannelMode::JointStereo, 96}, toS16(input));
    const Decoded decoded = decodeWithLibavcodec(encoded.bytes);
    ASSERT_EQ(decoded.errors, 0);
    // The 12 kHz tone sits above every possible bound, so it went through intensity coding.
    double left = 0.0;
    double right = 0.0;
    for (std::size_t i = 1; i + 1 < decoded.samples.size() / 2; ++i) {
        // A second difference keeps the treble and all but removes the 200 Hz tone.
        const auto treble = [&](int ch) {
            return decoded.samples[2 * (i - 1) + ch] - 2.0 * decoded.samples[2 * i + ch] +
                   decoded.samples[2 * (i + 1) + ch];
        };
        left += treble(0) * treble(0);
        right += treble(1) * treble(1);
    }
    EXPECT_GT(10.0 * std::log10(left / right), 30.0);
}

// Dual channel carries two programmes: a silent one stays silent, and the loud one gets no more
// than its half of the frame, so it sounds as it would beside any other programme.
TEST(DualChannel, EachProgrammeKeepsItsOwnHalf) {
    constexpr int kRate = 48000;
    constexpr int kBitrate = 128;
    const int frames = kRate / kFrameSamples;
    const auto music = makeSignal(SignalKind::Music, kRate, 1, frames);
    std::vector<float> input(music.size() * 2, 0.0f);
    for (std::size_t i = 0; i < music.size(); ++i) {
        input[2 * i] = music[i];
    }
    const auto pcm = toS16(input);
    const Encoded dual = encodeAll({kRate, 2, ChannelMode::DualChannel, kBitrate}, pcm);
    const Decoded decoded = decodeWithLibavcodec(dual.bytes);
    ASSERT_EQ(decoded.errors, 0);
    const auto snr = snrDb(fromS16(pcm), decoded, kDelaySamples);
    for (std::size_t i = 1; i < decoded.samples.size(); i += 2) {
        ASSERT_EQ(decoded.samples[i], 0.0f) << "sample " << i / 2;
    }
    // The same programme alone in a mono stream at half the bitrate fares no worse.
    const auto mono = toS16(music);
    const Encoded half = encodeAll({kRate, 1, ChannelMode::Mono, kBitrate / 2}, mono);
    const auto monoSnr = snrDb(fromS16(mono), decodeWithLibavcodec(half.bytes), kDelaySamples);
    EXPECT_LT(snr[0], monoSnr[0] + 3.0);
    EXPECT_GT(snr[0], monoSnr[0] - 3.0);
}

} // namespace
} // namespace velmora::layer1::test
