#include "encoder/filter/audio_frames.h"

#include "encoder/errors.h"
#include "encoder/libav/errors.h"
#include "encoder/text_format.h"

#include <algorithm>
#include <array>
#include <utility>

namespace velmora::encoder {
namespace {

constexpr double kAudioGapTolerance = 0.04; // seconds of drift before silence is inserted

} // namespace

AudioFrames::AudioFrames(const AudioEncoderConfig& output, int frameSamples, TimestampDamage damage,
                         Sink sink)
    : rate_(output.sampleRate), channels_(output.channels), frameSamples_(frameSamples),
      damage_(std::move(damage)), sink_(std::move(sink)) {}

AudioFrames::~AudioFrames() {
    av_channel_layout_uninit(&swrLayout_);
}

void AudioFrames::ensureResampler(AVFrame* frame) {
    const bool same = swr_ && swrFormat_ == frame->format && swrRate_ == frame->sample_rate &&
                      av_channel_layout_compare(&swrLayout_, &frame->ch_layout) == 0;
    if (same) {
        return;
    }
    if (swr_) {
        flushResampler(); // keep what the old one still holds
    }
    AVChannelLayout out{};
    av_channel_layout_default(&out, channels_);
    SwrContext* raw = nullptr;
    int rc = swr_alloc_set_opts2(&raw, &out, AV_SAMPLE_FMT_S16, rate_, &frame->ch_layout,
                                 static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0,
                                 nullptr);
    swr_.reset(raw);
    if (rc >= 0 && frame->ch_layout.nb_channels == 1 && channels_ == 2) {
        // A doubled mono source plays at its own level on each side; libswresample's own
        // matrix treats it as a centre channel, 3 dB down.
        constexpr std::array<double, 2> kBothSidesFull{1.0, 1.0};
        rc = swr_set_matrix(raw, kBothSidesFull.data(), 1);
    }
    if (rc >= 0) {
        rc = swr_init(raw);
    }
    if (rc < 0) {
        av::failEncoding({"建立音訊重新取樣", "setting up audio resampling"}, rc);
    }
    swrFormat_ = frame->format;
    swrRate_ = frame->sample_rate;
    av_channel_layout_uninit(&swrLayout_);
    av_channel_layout_copy(&swrLayout_, &frame->ch_layout);
}

void AudioFrames::accept(AVFrame* samples, std::optional<double> time) {
    ensureResampler(samples);
    if (time) {
        const double t = *time;
        const double queued =
            static_cast<double>(samplesOut_ + swr_get_delay(swr_.get(), rate_)) / rate_;
        double gap = t - queued;
        if (damage_.implausibleLeap(t, queued)) {
            damage_.report({"音訊時間戳記損壞", "damaged audio timestamp"});
            gap = 0;
        }
        if (gap > kAudioGapTolerance) {
            appendSilence(static_cast<std::int64_t>(gap * rate_)); // audio lost or late
        } else if (gap < -kAudioGapTolerance) {
            skipSamples_ += static_cast<std::int64_t>(-gap * rate_); // audio before video
        }
    }
    const int capacity = swr_get_out_samples(swr_.get(), samples->nb_samples);
    convertBuffer_.resize(static_cast<std::size_t>(capacity) * channels_);
    auto* out = reinterpret_cast<std::uint8_t*>(convertBuffer_.data());
    const int produced =
        swr_convert(swr_.get(), &out, capacity,
                    const_cast<const std::uint8_t**>(samples->extended_data), samples->nb_samples);
    if (produced < 0) {
        av::failEncoding({"音訊重新取樣", "audio resampling"}, produced);
    }
    appendConverted(produced);
}

void AudioFrames::flushResampler() {
    const int capacity = swr_get_out_samples(swr_.get(), 0);
    if (capacity <= 0) {
        return;
    }
    convertBuffer_.resize(static_cast<std::size_t>(capacity) * channels_);
    auto* out = reinterpret_cast<std::uint8_t*>(convertBuffer_.data());
    const int produced = swr_convert(swr_.get(), &out, capacity, nullptr, 0);
    if (produced > 0) {
        appendConverted(produced);
    }
}

void AudioFrames::appendConverted(int samples) {
    int start = 0;
    if (skipSamples_ > 0) {
        start = static_cast<int>(std::min<std::int64_t>(skipSamples_, samples));
        skipSamples_ -= start;
    }
    pending_.insert(pending_.end(), convertBuffer_.begin() + start * channels_,
                    convertBuffer_.begin() + samples * channels_);
    samplesOut_ += samples - start;
    handOutWholeFrames();
}

void AudioFrames::appendSilence(std::int64_t samples) {
    pending_.insert(pending_.end(), static_cast<std::size_t>(samples) * channels_, 0);
    samplesOut_ += samples;
    handOutWholeFrames();
}

void AudioFrames::handOutWholeFrames() {
    const std::size_t frameValues = static_cast<std::size_t>(frameSamples_) * channels_;
    std::size_t taken = 0;
    while (pending_.size() - taken >= frameValues) {
        const auto first = pending_.begin() + static_cast<std::ptrdiff_t>(taken);
        sink_(std::vector<std::int16_t>(first, first + static_cast<std::ptrdiff_t>(frameValues)));
        taken += frameValues;
    }
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(taken));
}

void AudioFrames::silenceUntil(double seconds) {
    const auto wanted = static_cast<std::int64_t>(seconds * rate_);
    if (samplesOut_ < wanted) {
        appendSilence(wanted - samplesOut_);
    }
}

void AudioFrames::finish(double pictureEndSeconds) {
    if (swr_) {
        flushResampler();
    }
    silenceUntil(pictureEndSeconds);
    const auto wanted = static_cast<std::int64_t>(pictureEndSeconds * rate_);
    const std::size_t frameValues = static_cast<std::size_t>(frameSamples_) * channels_;
    if (!pending_.empty() && samplesOut_ <= wanted + frameSamples_) {
        pending_.resize(frameValues, 0);
        handOutWholeFrames();
    }
}

} // namespace velmora::encoder
