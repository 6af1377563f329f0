#pragma once

#include "encoder/encode/audio_encoder.h"
#include "encoder/filter/timestamp_damage.h"
#include "encoder/libav/owners.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace velmora::encoder {

// Decoded audio into whole frames for the audio encoder: resampled to interleaved S16 at the
// output's rate and channels, and kept in step with the pictures, with silence where audio is
// missing or late and cut where it comes early.
class AudioFrames {
public:
    using Sink = std::function<void(std::vector<std::int16_t> frame)>;

    AudioFrames(const AudioEncoderConfig& output, int frameSamples, TimestampDamage damage,
                Sink sink);
    ~AudioFrames();
    AudioFrames(const AudioFrames&) = delete;
    AudioFrames& operator=(const AudioFrames&) = delete;

    void accept(AVFrame* samples, std::optional<double> time);
    // Silence up to `seconds`, for an output that needs audio the input does not have.
    void silenceUntil(double seconds);
    // Ends the audio with the pictures: silence where it is short, cut where it is long.
    void finish(double pictureEndSeconds);

private:
    void ensureResampler(AVFrame* frame);
    void flushResampler();
    void appendConverted(int samples);
    void appendSilence(std::int64_t samples);
    void handOutWholeFrames();

    int rate_;
    int channels_;
    int frameSamples_;
    TimestampDamage damage_;
    Sink sink_;
    av::Swr swr_;
    int swrFormat_ = -1;
    int swrRate_ = 0;
    AVChannelLayout swrLayout_{};
    std::vector<std::int16_t> convertBuffer_;
    std::vector<std::int16_t> pending_;
    std::int64_t samplesOut_ = 0;
    std::int64_t skipSamples_ = 0;
};

} // namespace velmora::encoder
