#include "encoder/demux/damage_policy.h"
#include "encoder/filter/audio_frames.h"
#include "tests/support/row_name.h"

#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace velmora::encoder {
namespace {

using test::PrintTo;

constexpr int kFrameSamples = 1152; // a Layer II frame
constexpr int kOutputRate = 48000;
constexpr std::int16_t kLoud = 8000;
constexpr std::int16_t kNegative = -8000;
// Resampling a constant level ripples by a sample value or two; a 3 dB loss or silence is far
// beyond this.
constexpr int kTolerance = 8;

struct Chunk {
    AVSampleFormat format;
    int rate;
    int channels;
    double seconds;
    std::int16_t level; // every sample, on every channel
    std::optional<double> time;
};

struct Probe {
    double at; // seconds into the output
    std::int16_t level;
};

struct AudioCase {
    std::string name;
    int outputChannels;
    std::vector<Chunk> chunks;
    double pictureEnd;
    int frames;
    std::vector<Probe> probes;
    int damages = 0;
};

av::Frame samples(const Chunk& chunk) {
    av::Frame frame = av::makeFrame();
    frame->format = chunk.format;
    frame->sample_rate = chunk.rate;
    av_channel_layout_default(&frame->ch_layout, chunk.channels);
    frame->nb_samples = static_cast<int>(std::lround(chunk.seconds * chunk.rate));
    if (av_frame_get_buffer(frame.get(), 0) < 0) {
        throw std::bad_alloc();
    }
    const int values = frame->nb_samples * chunk.channels;
    if (chunk.format == AV_SAMPLE_FMT_S16) {
        auto* out = reinterpret_cast<std::int16_t*>(frame->data[0]);
        std::fill(out, out + values, chunk.level);
    } else { // AV_SAMPLE_FMT_FLTP
        for (int c = 0; c < chunk.channels; ++c) {
            auto* out = reinterpret_cast<float*>(frame->extended_data[c]);
            std::fill(out, out + frame->nb_samples, static_cast<float>(chunk.level) / 32768.0F);
        }
    }
    return frame;
}

class Frames : public testing::TestWithParam<AudioCase> {};

TEST_P(Frames, WholeFramesKeepInStepWithThePictures) {
    const AudioCase& c = GetParam();
    const AudioEncoderConfig output{2, kOutputRate, c.outputChannels, 192};
    DamagePolicy damage("in.avi", true, 1.0);
    std::vector<std::int16_t> all;
    int frames = 0;
    AudioFrames audio(
        output, kFrameSamples, TimestampDamage::of(damage), [&](std::vector<std::int16_t> frame) {
            ASSERT_EQ(frame.size(), static_cast<std::size_t>(kFrameSamples * c.outputChannels));
            all.insert(all.end(), frame.begin(), frame.end());
            ++frames;
        });
    for (const Chunk& chunk : c.chunks) {
        av::Frame frame = samples(chunk);
        audio.accept(frame.get(), chunk.time);
    }
    audio.finish(c.pictureEnd);
    EXPECT_EQ(frames, c.frames);
    EXPECT_EQ(damage.count(), c.damages);
    for (const Probe& probe : c.probes) {
        const auto sample = static_cast<std::size_t>(probe.at * kOutputRate);
        ASSERT_LT(sample * c.outputChannels, all.size()) << probe.at;
        for (int channel = 0; channel < c.outputChannels; ++channel) {
            EXPECT_NEAR(all[sample * c.outputChannels + channel], probe.level, kTolerance)
                << "at " << probe.at << " s, channel " << channel;
        }
    }
}

constexpr auto kS16 = AV_SAMPLE_FMT_S16;
constexpr auto kFloat = AV_SAMPLE_FMT_FLTP;

// Frame counts: whole 1152-sample frames, the last one padded with silence when the audio ends
// within a frame of the pictures.
INSTANTIATE_TEST_SUITE_P(
    AudioFrames, Frames,
    testing::Values(
        AudioCase{"OutputFormatPassesThrough",
                  2,
                  {{kS16, kOutputRate, 2, 0.5, kLoud, 0.0}},
                  0.5,
                  21,
                  {{0.25, kLoud}, {0.501, 0}}},
        // Both sides at the source's level, not 3 dB down as a centre channel.
        AudioCase{"MonoIsDoubledAtFullLevel",
                  2,
                  {{kS16, kOutputRate, 1, 0.5, kLoud, 0.0}},
                  0.5,
                  21,
                  {{0.25, kLoud}}},
        AudioCase{"StereoFoldsToMono",
                  1,
                  {{kS16, kOutputRate, 2, 0.5, kLoud, 0.0}},
                  0.5,
                  21,
                  {{0.25, kLoud}}},
        AudioCase{"ResampledToTheOutputRate",
                  2,
                  {{kFloat, 44100, 2, 1.0, kLoud, 0.0}},
                  1.0,
                  42,
                  {{0.5, kLoud}, {0.95, kLoud}}},
        AudioCase{"RateChangeMidStreamKeepsBothParts",
                  2,
                  {{kS16, 44100, 2, 0.5, kLoud, 0.0}, {kS16, kOutputRate, 2, 0.5, kNegative, 0.5}},
                  1.0,
                  42,
                  {{0.25, kLoud}, {0.75, kNegative}}},
        AudioCase{
            "LostAudioBecomesSilence",
            2,
            {{kS16, kOutputRate, 2, 0.5, kLoud, 0.0}, {kS16, kOutputRate, 2, 0.5, kNegative, 1.0}},
            1.5,
            63,
            {{0.25, kLoud}, {0.75, 0}, {1.25, kNegative}}},
        AudioCase{"LateStartBeginsWithSilence",
                  2,
                  {{kS16, kOutputRate, 2, 0.5, kLoud, 0.5}},
                  1.0,
                  42,
                  {{0.25, 0}, {0.75, kLoud}}},
        // Up to 40 ms of drift is timestamp jitter, not lost audio.
        AudioCase{
            "SmallDriftIsLeftAlone",
            2,
            {{kS16, kOutputRate, 2, 0.5, kLoud, 0.0}, {kS16, kOutputRate, 2, 0.5, kNegative, 0.53}},
            1.0,
            42,
            {{0.499, kLoud}, {0.501, kNegative}, {0.95, kNegative}}},
        // Audio that starts before the audio already queued has ended loses its overlap.
        AudioCase{
            "EarlyAudioIsCut",
            2,
            {{kS16, kOutputRate, 2, 0.5, kLoud, 0.0}, {kS16, kOutputRate, 2, 0.5, kNegative, 0.3}},
            0.8,
            34,
            {{0.25, kLoud}, {0.65, kNegative}, {0.81, 0}}},
        AudioCase{"MissingTimesFollowOn",
                  2,
                  {{kS16, kOutputRate, 2, 0.5, kLoud, std::nullopt},
                   {kS16, kOutputRate, 2, 0.5, kNegative, std::nullopt}},
                  1.0,
                  42,
                  {{0.25, kLoud}, {0.75, kNegative}}},
        // Damage (-e): a leap hours past a one-second input is counted, not filled with silence.
        AudioCase{"DamagedLeapIsCountedNotFilled",
                  2,
                  {{kS16, kOutputRate, 2, 0.5, kLoud, 0.0},
                   {kS16, kOutputRate, 2, 0.5, kNegative, 3600.0}},
                  1.0,
                  42,
                  {{0.25, kLoud}, {0.75, kNegative}},
                  1},
        AudioCase{"NoAudioIsSilenceAsLongAsThePictures", 2, {}, 1.0, 42, {{0.5, 0}, {0.99, 0}}},
        // Whole frames already went out; only the part frame beyond the pictures is dropped.
        AudioCase{"LongAudioGetsNoPaddedFrame",
                  2,
                  {{kS16, kOutputRate, 2, 1.0, kLoud, 0.0}},
                  0.5,
                  41,
                  {{0.75, kLoud}}}),
    test::RowName());

TEST(AudioFrames, SilenceUntilTopsUpOnlyWhatIsMissing) {
    const AudioEncoderConfig output{2, kOutputRate, 2, 192};
    DamagePolicy damage("in.avi", false, 1.0);
    int frames = 0;
    AudioFrames audio(output, kFrameSamples, TimestampDamage::of(damage),
                      [&](std::vector<std::int16_t>) { ++frames; });
    audio.silenceUntil(0.5);
    EXPECT_EQ(frames, 20); // 24000 samples: 20 whole frames, 960 waiting
    audio.silenceUntil(0.4);
    EXPECT_EQ(frames, 20);
    audio.silenceUntil(1.0);
    EXPECT_EQ(frames, 41);
}

} // namespace
} // namespace velmora::encoder
