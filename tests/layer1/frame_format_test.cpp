#include "tests/layer1/support.h"
#include "tests/support/row_name.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <stdexcept>

namespace velmora::layer1::test {
namespace {

using velmora::test::PrintTo;

// The header read back field by field, independently of the writer.
struct ParsedHeader {
    unsigned sync, id, layer, protectionAbsent, bitrateIndex, samplingCode, padding, privateBit,
        mode, modeExtension, copyright, original, emphasis;
};

ParsedHeader parseHeader(const std::uint8_t* p) {
    const std::uint32_t h = (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) |
                            (std::uint32_t{p[2]} << 8) | p[3];
    const auto field = [h](int shift, int bits) { return (h >> shift) & ((1U << bits) - 1U); };
    return {field(20, 12), field(19, 1), field(17, 2), field(16, 1), field(12, 4),
            field(10, 2),  field(9, 1),  field(8, 1),  field(6, 2),  field(4, 2),
            field(3, 1),   field(2, 1),  field(0, 2)};
}

constexpr int kRates[] = {32000, 44100, 48000};
constexpr unsigned kRateCodes[] = {2, 0, 1};
constexpr int kBitrates[] = {32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448};
// The 44.1 kHz padding pattern repeats every 147 frames, so this many shows the exact mean.
constexpr int kFramesForMean = 147;

TEST(FrameFormat, HeaderFieldsAndFrameSizesForEveryRateAndBitrate) {
    for (std::size_t r = 0; r < std::size(kRates); ++r) {
        const int rate = kRates[r];
        for (std::size_t b = 0; b < std::size(kBitrates); ++b) {
            const int kbps = kBitrates[b];
            SCOPED_TRACE(std::to_string(rate) + " Hz, " + std::to_string(kbps) + " kbit/s");
            Encoder encoder({rate, 1, ChannelMode::Mono, kbps});
            const std::vector<std::int16_t> silence(kFrameSamples, 0);
            const long long slotsNumerator = 12LL * kbps * 1000;
            std::size_t totalBytes = 0;
            for (int f = 0; f < kFramesForMean; ++f) {
                const auto frame = encoder.encodeFrame(silence.data());
                const ParsedHeader h = parseHeader(frame.data());
                ASSERT_EQ(h.sync, 0xFFFU);
                ASSERT_EQ(h.id, 1U);
                ASSERT_EQ(h.layer, 3U); // Layer I
                ASSERT_EQ(h.protectionAbsent, 1U);
                ASSERT_EQ(h.bitrateIndex, b + 1);
                ASSERT_EQ(h.samplingCode, kRateCodes[r]);
                ASSERT_EQ(h.privateBit, 0U);
                ASSERT_EQ(h.mode, 3U);
                ASSERT_EQ(h.modeExtension, 0U);
                ASSERT_EQ(h.copyright, 0U);
                ASSERT_EQ(h.original, 1U);
                ASSERT_EQ(h.emphasis, 0U);
                const std::size_t slots = static_cast<std::size_t>(slotsNumerator / rate);
                ASSERT_EQ(frame.size(), (slots + h.padding) * 4);
                if (slotsNumerator % rate == 0) {
                    ASSERT_EQ(h.padding, 0U) << "only 44.1 kHz pads";
                }
                totalBytes += frame.size();
                // Running total within one slot of the exact bitrate, never ahead of it.
                const double exactBytes = 4.0 * slotsNumerator * (f + 1) / rate;
                ASSERT_LE(static_cast<double>(totalBytes), exactBytes + 1e-9);
                ASSERT_GT(static_cast<double>(totalBytes), exactBytes - 4.0);
            }
            EXPECT_DOUBLE_EQ(static_cast<double>(totalBytes) * 8 * rate /
                                 (kFramesForMean * kFrameSamples),
                             kbps * 1000.0);
        }
    }
}

struct ModeCase {
    std::string name;
    ChannelMode mode;
    int channels;
    unsigned headerMode;
};

class HeaderMode : public testing::TestWithParam<ModeCase> {};

TEST_P(HeaderMode, ForEachChannelMode) {
    const ModeCase& m = GetParam();
    Encoder encoder({48000, m.channels, m.mode, 192});
    const auto input = toS16(makeSignal(SignalKind::Music, 48000, m.channels, 1));
    const auto frame = encoder.encodeFrame(input.data());
    EXPECT_EQ(parseHeader(frame.data()).mode, m.headerMode);
}

INSTANTIATE_TEST_SUITE_P(FrameFormat, HeaderMode,
                         testing::Values(ModeCase{"Stereo", ChannelMode::Stereo, 2, 0},
                                         ModeCase{"JointStereo", ChannelMode::JointStereo, 2, 1},
                                         ModeCase{"DualChannel", ChannelMode::DualChannel, 2, 2},
                                         ModeCase{"Mono", ChannelMode::Mono, 1, 3}),
                         velmora::test::RowName());

struct CheckedMode {
    std::string name;
    ChannelMode mode;
    int channels;
};

class ErrorCheck : public testing::TestWithParam<CheckedMode> {};

TEST_P(ErrorCheck, PassesTheDecoderAndCatchesADamagedAllocation) {
    constexpr int kRate = 44100;
    const int frames = kRate / kFrameSamples;
    const ChannelMode mode = GetParam().mode;
    const int channels = GetParam().channels;
    const auto input = toS16(makeSignal(SignalKind::Music, kRate, channels, frames));
    Encoded encoded = encodeAll({kRate, channels, mode, 128, true}, input);
    EXPECT_EQ(parseHeader(encoded.bytes.data()).protectionAbsent, 0U);
    const Decoded clean = decodeWithLibavcodec(encoded.bytes);
    EXPECT_EQ(clean.errors, 0);
    EXPECT_EQ(clean.frames, static_cast<int>(encoded.frameSizes.size()));
    const Decoded viaMpg123 = decodeWithMpg123(encoded.bytes);
    EXPECT_EQ(viaMpg123.errors, 0) << viaMpg123.log;
    EXPECT_EQ(viaMpg123.frames, static_cast<int>(encoded.frameSizes.size()));

    // The first allocation field follows the 4-byte header and the 2-byte check word.
    encoded.bytes[encoded.frameSizes[0] + 6] ^= 0x10;
    EXPECT_GT(decodeWithLibavcodec(encoded.bytes).errors, 0);
}

INSTANTIATE_TEST_SUITE_P(FrameFormat, ErrorCheck,
                         testing::Values(CheckedMode{"Mono", ChannelMode::Mono, 1},
                                         CheckedMode{"Stereo", ChannelMode::Stereo, 2},
                                         CheckedMode{"DualChannel", ChannelMode::DualChannel, 2}),
                         velmora::test::RowName());

// MSB-first CRC-16 (x^16 + x^15 + x^2 + 1, start 0xFFFF) over the given bits of a frame.
std::uint16_t crcOverBits(const std::uint8_t* frame, std::size_t firstBit, std::size_t bits,
                          std::uint16_t crc) {
    for (std::size_t i = firstBit; i < firstBit + bits; ++i) {
        const unsigned bit = (frame[i / 8] >> (7 - i % 8)) & 1U;
        const bool feedback = ((crc >> 15) & 1U) != bit;
        crc = static_cast<std::uint16_t>(crc << 1);
        if (feedback) {
            crc ^= 0x8005;
        }
    }
    return crc;
}

// In joint stereo the allocation is shorter: two fields per subband below the bound, one above.
// libavcodec checks a fixed 256 bits for every two-channel frame, so it cannot judge these; the
// check word is recomputed here and the frames go through both decoders with the check off.
TEST(FrameFormat, ErrorCheckInJointStereoCoversTheAllocationUpToItsBound) {
    constexpr int kRate = 44100;
    const int frames = kRate / kFrameSamples;
    const auto input = toS16(makeSignal(SignalKind::Music, kRate, 2, frames));
    for (const int kbps : {64, 448}) {
        const Encoded encoded = encodeAll({kRate, 2, ChannelMode::JointStereo, kbps, true}, input);
        std::size_t offset = 0;
        for (const std::size_t size : encoded.frameSizes) {
            const std::uint8_t* frame = encoded.bytes.data() + offset;
            const ParsedHeader h = parseHeader(frame);
            const std::size_t bound = 4 * (h.modeExtension + 1);
            const std::size_t allocationBits = 4 * (2 * bound + (32 - bound));
            std::uint16_t crc = crcOverBits(frame, 16, 16, 0xFFFF);
            crc = crcOverBits(frame, 48, allocationBits, crc);
            ASSERT_EQ(crc, (frame[4] << 8) | frame[5]) << "frame at byte " << offset;
            offset += size;
        }
        const Decoded viaLibavcodec = decodeWithLibavcodec(encoded.bytes, nullptr, false);
        EXPECT_EQ(viaLibavcodec.errors, 0);
        EXPECT_EQ(viaLibavcodec.frames, static_cast<int>(encoded.frameSizes.size()));
        const Decoded viaMpg123 = decodeWithMpg123(encoded.bytes);
        EXPECT_EQ(viaMpg123.errors, 0) << viaMpg123.log;
        EXPECT_EQ(viaMpg123.frames, static_cast<int>(encoded.frameSizes.size()));
    }
}

// Every allowed combination, fed loud noise, must fit its frames exactly: the packer refuses to
// write past a frame rather than overflow it.
TEST(FrameFormat, EveryAllowedConfigFillsItsFramesExactly) {
    constexpr ChannelMode kModes[] = {ChannelMode::Mono, ChannelMode::Stereo,
                                      ChannelMode::JointStereo, ChannelMode::DualChannel};
    for (const int rate : kRates) {
        const auto noise = toS16(makeSignal(SignalKind::Noise, rate, 2, 2));
        for (const int kbps : kBitrates) {
            for (const ChannelMode mode : kModes) {
                for (const bool crc : {false, true}) {
                    const int channels = mode == ChannelMode::Mono ? 1 : 2;
                    const Config config{rate, channels, mode, kbps, crc};
                    if (validate(config)) {
                        continue;
                    }
                    SCOPED_TRACE(std::to_string(rate) + " Hz, " + std::to_string(kbps) +
                                 " kbit/s, mode " + std::to_string(static_cast<int>(mode)) +
                                 (crc ? ", crc" : ""));
                    Encoder encoder(config);
                    const std::vector<std::int16_t> mono(kFrameSamples, 12000);
                    for (int f = 0; f < 2; ++f) {
                        const std::size_t expected = encoder.nextFrameBytes();
                        const auto frame = encoder.encodeFrame(
                            channels == 1 ? mono.data() : noise.data() + f * kFrameSamples * 2);
                        ASSERT_EQ(frame.size(), expected);
                    }
                }
            }
        }
    }
}

// At 32 kbit/s and 44.1 or 48 kHz a stereo frame cannot hold both channels' allocation; the
// encoder writes joint stereo frames instead, and they play.
TEST(FrameFormat, StereoTooSmallForTwoAllocationsComesOutAsJointStereo) {
    for (const int rate : {44100, 48000}) {
        SCOPED_TRACE(rate);
        const int frames = rate / kFrameSamples;
        const auto input = fromS16(toS16(makeSignal(SignalKind::Tones, rate, 2, frames)));
        const Encoded encoded = encodeAll({rate, 2, ChannelMode::Stereo, 32}, toS16(input));
        EXPECT_EQ(parseHeader(encoded.bytes.data()).mode, 1U);
        for (const auto& decoded :
             {decodeWithLibavcodec(encoded.bytes), decodeWithMpg123(encoded.bytes)}) {
            EXPECT_EQ(decoded.errors, 0) << decoded.log;
            EXPECT_EQ(decoded.frames, static_cast<int>(encoded.frameSizes.size()));
            for (const double snr : snrDb(input, decoded, kDelaySamples)) {
                EXPECT_GT(snr, 3.0);
            }
        }
    }
}

struct FlushCase {
    std::string name;
    int samplesInLastFrame;
    std::size_t frames;
};

class Flushing : public testing::TestWithParam<FlushCase> {};

TEST_P(Flushing, CarriesTheFilterbankDelayOut) {
    const FlushCase& c = GetParam();
    Encoder encoder({44100, 2, ChannelMode::Stereo, 128});
    const auto flushed = encoder.flush(c.samplesInLastFrame);
    EXPECT_EQ(flushed.size(), c.frames) << c.samplesInLastFrame;
}

// 481 samples of delay: a full last frame needs two more frames, a short one only one.
INSTANTIATE_TEST_SUITE_P(Flush, Flushing,
                         testing::Values(FlushCase{"FullLastFrame", 384, 2},
                                         FlushCase{"LastFrameOverDelay", 288, 2},
                                         FlushCase{"LastFrameWithinDelay", 287, 1},
                                         FlushCase{"OneSample", 1, 1}),
                         velmora::test::RowName());

TEST(Encoder, RefusesBuffersAndPlanesThatDoNotFit) {
    Encoder encoder({44100, 2, ChannelMode::Stereo, 192});
    const std::vector<float> zeros(kFrameSamples, 0.0f);
    const float* planes[] = {zeros.data(), zeros.data()};
    std::vector<std::uint8_t> small(encoder.nextFrameBytes() - 1);
    EXPECT_THROW(encoder.encodeFrame(planes, small), std::length_error);
    std::vector<std::uint8_t> enough(encoder.maxFrameBytes());
    EXPECT_THROW(encoder.encodeFrame(std::span<const float* const>(planes, 1), enough),
                 std::invalid_argument);
    // A refused call leaves the encoder as it was.
    const std::size_t expected = encoder.nextFrameBytes();
    EXPECT_EQ(encoder.encodeFrame(planes, enough), expected);
}

TEST(Encoder, OutOfRangeAndNonNumericFloatInputStillMakesAValidFrame) {
    Encoder encoder({48000, 2, ChannelMode::Stereo, 192});
    std::vector<float> wild(kFrameSamples);
    for (std::size_t i = 0; i < wild.size(); ++i) {
        constexpr float kValues[] = {1e30f,
                                     -1e30f,
                                     std::numeric_limits<float>::infinity(),
                                     std::numeric_limits<float>::quiet_NaN(),
                                     3.0f,
                                     -0.5f};
        wild[i] = kValues[i % std::size(kValues)];
    }
    const std::vector<float> quiet(kFrameSamples, 0.25f);
    const float* planes[] = {wild.data(), quiet.data()};
    std::vector<std::uint8_t> stream;
    for (int f = 0; f < 4; ++f) {
        std::vector<std::uint8_t> frame(encoder.nextFrameBytes());
        ASSERT_EQ(encoder.encodeFrame(planes, frame), frame.size());
        stream.insert(stream.end(), frame.begin(), frame.end());
    }
    const Decoded decoded = decodeWithLibavcodec(stream);
    EXPECT_EQ(decoded.errors, 0);
    EXPECT_EQ(decoded.frames, 4);
    for (const float v : decoded.samples) {
        ASSERT_TRUE(std::isfinite(v));
    }
}

struct ValidateCase {
    Config config;
    bool allowed;
};

// Named after the configuration: 44100Hz_2ch_stereo_192kbps, with _crc when it has the check.
std::string configName(const testing::TestParamInfo<ValidateCase>& info) {
    const Config& c = info.param.config;
    const std::string kbps = c.bitrateKbps < 0 ? "minus" + std::to_string(-c.bitrateKbps)
                                               : std::to_string(c.bitrateKbps);
    return std::to_string(c.sampleRate) + "Hz_" + std::to_string(c.channels) + "ch_" +
           nameOf(c.mode) + "_" + kbps + "kbps" + (c.crc ? "_crc" : "");
}

using M = ChannelMode;

const ValidateCase kValidateCases[] = {
    {{44100, 2, M::Stereo, 192}, true},
    {{48000, 2, M::JointStereo, 32}, true},
    {{32000, 2, M::DualChannel, 448}, true},
    {{32000, 1, M::Mono, 448}, true},
    {{44100, 1, M::Mono, 32}, true},
    {{48000, 2, M::Stereo, 64, true}, true},
    {{22050, 2, M::Stereo, 192}, false},
    {{96000, 2, M::Stereo, 192}, false},
    {{0, 2, M::Stereo, 192}, false},
    {{44100, 0, M::Mono, 192}, false},
    {{44100, 3, M::Stereo, 192}, false},
    {{44100, 1, M::Stereo, 192}, false},
    {{44100, 2, M::Mono, 192}, false},
    {{44100, 1, M::JointStereo, 192}, false},
    {{44100, 2, M::Stereo, 32}, true},       // written as joint stereo
    {{32000, 2, M::DualChannel, 32}, true},  // 384-bit frames hold both allocations
    {{44100, 2, M::DualChannel, 32}, false}, // 256-bit frames do not
    {{48000, 2, M::DualChannel, 32, true}, false},
    {{44100, 2, M::DualChannel, 64}, true},
    {{44100, 2, M::Stereo, 0}, false}, // free format
    {{44100, 2, M::Stereo, 200}, false},
    {{44100, 2, M::Stereo, 480}, false},
    {{44100, 2, M::Stereo, -32}, false},
};

class Validate : public testing::TestWithParam<ValidateCase> {};

TEST_P(Validate, AllowsWhatLayerOneAllowsAndExplainsTheRest) {
    const ValidateCase& c = GetParam();
    const auto reason = validate(c.config);
    SCOPED_TRACE(std::to_string(c.config.sampleRate) + " Hz, " + std::to_string(c.config.channels) +
                 " ch, " + std::to_string(c.config.bitrateKbps) + " kbit/s");
    EXPECT_EQ(!reason.has_value(), c.allowed) << (reason ? reason->english : "");
    if (reason) {
        // Traditional Chinese for the user, and English.
        ASSERT_FALSE(reason->chinese.empty());
        EXPECT_GT(static_cast<unsigned char>(reason->chinese.front()), 0x7F) << reason->chinese;
        const std::string& english = reason->english;
        ASSERT_FALSE(english.empty());
        EXPECT_TRUE(std::all_of(english.begin(), english.end(), [](unsigned char c) {
            return c < 0x80;
        })) << english;
        EXPECT_THROW(Encoder{c.config}, std::invalid_argument);
    } else {
        EXPECT_NO_THROW(Encoder{c.config});
    }
}

INSTANTIATE_TEST_SUITE_P(Layer1, Validate, testing::ValuesIn(kValidateCases), configName);

} // namespace
} // namespace velmora::layer1::test
