#include "encoder/encode/audio_encoder.h"

#include "encoder/errors.h"
#include "encoder/layer1/layer1_encoder.h"
#include "encoder/libav/drain.h"
#include "encoder/libav/errors.h"
#include "encoder/libav/owners.h"
#include "encoder/text_format.h"

#include <cstring>

namespace velmora::encoder {
namespace {

// Per channel: a stereo block holds 2304 values.
constexpr int kLayer2FrameSamples = 1152;

// Layer II through libavcodec's fixed-point mp2 encoder.
class Mp2Encoder final : public AudioEncoder {
public:
    explicit Mp2Encoder(const AudioEncoderConfig& config) : channels_(config.channels) {
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MP2);
        if (codec == nullptr) {
            fail(ExitCode::Encode, "這個 FFmpeg 沒有 MPEG 音訊 Layer II 編碼器。",
                 "this FFmpeg has no MPEG audio Layer II encoder.");
        }
        context_.reset(avcodec_alloc_context3(codec));
        // The format, rate, layout and bit rate have to be in place before avcodec_open2, which
        // refuses a combination that Layer II does not have.
        context_->sample_fmt = AV_SAMPLE_FMT_S16;
        context_->sample_rate = config.sampleRate;
        av_channel_layout_default(&context_->ch_layout, config.channels);
        context_->bit_rate = static_cast<std::int64_t>(config.bitrateKbits) * 1000;
        // One tick is one sample, so encodeFrame can count time in samples.
        context_->time_base = AVRational{1, config.sampleRate};
        if (const int rc = avcodec_open2(context_.get(), codec, nullptr); rc < 0) {
            av::failEncoding({"開啟 Layer II 音訊編碼器", "opening the Layer II encoder"}, rc);
        }
        frame_ = av::makeFrame();
        packet_ = av::makePacket();
    }

    int frameSamples() const override { return kLayer2FrameSamples; }
    AVCodecID codecId() const override { return AV_CODEC_ID_MP2; }

    // `interleaved` must hold a full block for every channel, as the copy below has a fixed size;
    // a shorter last block has to be filled up by the caller.
    std::vector<std::uint8_t> encodeFrame(const std::int16_t* interleaved) override {
        // Lets go of the last block's buffer and takes a new one each time, as the encoder may
        // still hold a reference to the old one.
        av_frame_unref(frame_.get());
        frame_->format = AV_SAMPLE_FMT_S16;
        frame_->nb_samples = kLayer2FrameSamples;
        frame_->sample_rate = context_->sample_rate;
        av_channel_layout_copy(&frame_->ch_layout, &context_->ch_layout);
        check(av_frame_get_buffer(frame_.get(), 0));
        // Interleaved samples lie together in the first plane: stereo copies 2 x 1152 x 2 = 4608
        // bytes.
        std::memcpy(frame_->data[0], interleaved,
                    sizeof(std::int16_t) * kLayer2FrameSamples *
                        static_cast<std::size_t>(channels_));
        frame_->pts = pts_;
        // Successive blocks start at 0, 1152, 2304, with no gap between them.
        pts_ += kLayer2FrameSamples;
        check(avcodec_send_frame(context_.get(), frame_.get()));
        std::vector<std::uint8_t> coded;
        // Packets are appended in the order they come out; the result is empty if the encoder
        // gives none for this block.
        check(av::drain(context_.get(), packet_.get(), [&](const AVPacket* packet) {
            coded.insert(coded.end(), packet->data, packet->data + packet->size);
        }));
        return coded;
    }

private:
    static void check(int rc) {
        if (rc < 0) {
            av::failEncoding({"Layer II 音訊編碼", "Layer II encoding"}, rc);
        }
    }

    int channels_;
    std::int64_t pts_ = 0;
    av::CodecContext context_;
    av::Frame frame_;
    av::Packet packet_;
};

// Used for both the check and the encoder, so what audioConfigProblem accepts is exactly what
// Layer1Encoder is built with.
layer1::Config layer1Config(const AudioEncoderConfig& config) {
    return {config.sampleRate, config.channels,
            config.channels == 1 ? layer1::ChannelMode::Mono : layer1::ChannelMode::Stereo,
            config.bitrateKbits};
}

// Layer I through our own library.
class Layer1Encoder final : public AudioEncoder {
public:
    explicit Layer1Encoder(const AudioEncoderConfig& config) : encoder_(layer1Config(config)) {}

    int frameSamples() const override { return layer1::Encoder::kFrameSamples; }
    AVCodecID codecId() const override { return AV_CODEC_ID_MP1; }
    std::vector<std::uint8_t> encodeFrame(const std::int16_t* interleaved) override {
        return encoder_.encodeFrame(interleaved);
    }
    std::vector<std::vector<std::uint8_t>> flush() override { return encoder_.flush(); }

private:
    layer1::Encoder encoder_;
};

} // namespace

std::optional<Message> audioConfigProblem(const AudioEncoderConfig& config) {
    // Nothing is tested for other layers: settings that Layer II refuses show up only as a failure
    // in Mp2Encoder's constructor.
    if (config.layer != 1) {
        return std::nullopt;
    }
    return layer1::validate(layer1Config(config));
}

std::unique_ptr<AudioEncoder> makeAudioEncoder(const AudioEncoderConfig& config) {
    // Any layer but 1 gets the Layer II encoder.
    if (config.layer == 1) {
        return std::make_unique<Layer1Encoder>(config);
    }
    return std::make_unique<Mp2Encoder>(config);
}

} // namespace velmora::encoder
