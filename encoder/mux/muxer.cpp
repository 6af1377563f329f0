#include "encoder/mux/muxer.h"

#include "encoder/errors.h"
#include "encoder/libav/errors.h"
#include "encoder/mux/output_context.h"
#include "encoder/mux/output_file.h"
#include "encoder/text_format.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace velmora::encoder {
namespace {

constexpr double kPreloadMarginSeconds = 0.1;
constexpr int kMaxDelayMarginMicros = 300000;

} // namespace

Muxer::Muxer(const Plan& plan, const std::string& path, const AVCodecContext& video,
             const AudioEncoder* audio, const CancelToken& cancel)
    : plan_(plan), videoTimeBase_(video.time_base), packet_(av::makePacket()) {
    output_ = createOutput(plan.muxer, path, plan.packetSize, cancel,
                           {"建立輸出格式", "setting up the output format"});
    addVideoStream(video);
    if (audio != nullptr) {
        addAudioStream(*audio);
    }
    av::Dictionary options;
    if (plan.muxRate > 0) {
        options.set("muxrate", std::to_string(plan.muxRate));
    }
    if (plan.output != OutputKind::VideoOnly) {
        options.set("preload", std::to_string(preloadMicros(video)));
    }
    if (plan.output == OutputKind::System) {
        // The muxer holds back packets due later than max_delay; with a preload beyond it the
        // first picture arrives late, so it must exceed the preload.
        output_->max_delay = preloadMicros(video) + kMaxDelayMarginMicros;
    }
    if (const int rc = openOutput(*output_, path, options); rc < 0) {
        writeFailure(rc);
    }
}

int Muxer::preloadMicros(const AVCodecContext& video) const {
    // Packets must arrive before their decoding time: start the clock early enough for the
    // encoder's initial buffer fullness.
    int micros = plan_.preloadMicros;
    if (plan_.output == OutputKind::System && video.rc_max_rate > 0) {
        const double delay =
            static_cast<double>(video.rc_initial_buffer_occupancy) / video.rc_max_rate +
            kPreloadMarginSeconds;
        micros = std::max(micros, static_cast<int>(delay * 1e6));
    }
    return micros;
}

void Muxer::addVideoStream(const AVCodecContext& video) {
    videoStream_ = avformat_new_stream(output_.get(), nullptr);
    if (videoStream_ == nullptr) {
        throw std::bad_alloc();
    }
    av::checkEncoding(avcodec_parameters_from_context(videoStream_->codecpar, &video),
                      {"建立視訊串流", "setting up the video stream"});
    videoStream_->time_base = video.time_base;
    videoStream_->avg_frame_rate = plan_.frameRate;
    // The muxer sizes its video buffer from the encoder's VBV (CPB properties).
    for (int i = 0; i < video.nb_coded_side_data; ++i) {
        const AVPacketSideData& side = video.coded_side_data[i];
        auto* data = static_cast<std::uint8_t*>(av_memdup(side.data, side.size));
        if (data == nullptr ||
            av_stream_add_side_data(videoStream_, side.type, data, side.size) < 0) {
            av_free(data);
            throw std::bad_alloc();
        }
    }
}

void Muxer::addAudioStream(const AudioEncoder& audio) {
    audioStream_ = avformat_new_stream(output_.get(), nullptr);
    if (audioStream_ == nullptr) {
        throw std::bad_alloc();
    }
    audioFrameSamples_ = audio.frameSamples();
    AVCodecParameters* par = audioStream_->codecpar;
    par->codec_type = AVMEDIA_TYPE_AUDIO;
    par->codec_id = audio.codecId();
    par->sample_rate = plan_.audioConfig.sampleRate;
    av_channel_layout_default(&par->ch_layout, plan_.audioConfig.channels);
    par->bit_rate = static_cast<std::int64_t>(plan_.audioConfig.bitrateKbits) * 1000;
    par->frame_size = audioFrameSamples_;
    audioStream_->time_base = AVRational{1, plan_.audioConfig.sampleRate};
}

void Muxer::writeVideo(AVPacket* packet) {
    packet->stream_index = videoStream_->index;
    av_packet_rescale_ts(packet, videoTimeBase_, videoStream_->time_base);
    write(packet);
}

void Muxer::writeAudio(const std::vector<std::uint8_t>& coded) {
    const std::int64_t pts = audioSamples_;
    audioSamples_ += audioFrameSamples_;
    if (coded.empty()) {
        return;
    }
    av::checkEncoding(av_new_packet(packet_.get(), static_cast<int>(coded.size())),
                      {"建立音訊封包", "making an audio packet"});
    std::memcpy(packet_->data, coded.data(), coded.size());
    packet_->pts = packet_->dts = pts;
    packet_->duration = audioFrameSamples_;
    packet_->stream_index = audioStream_->index;
    av_packet_rescale_ts(packet_.get(), AVRational{1, plan_.audioConfig.sampleRate},
                         audioStream_->time_base);
    write(packet_.get());
}

void Muxer::finish() {
    if (const int rc = closeOutput(*output_); rc < 0) {
        writeFailure(rc);
    }
}

void Muxer::write(AVPacket* packet) {
    const int rc = av_interleaved_write_frame(output_.get(), packet);
    av_packet_unref(packet);
    if (rc < 0) {
        writeFailure(rc);
    }
}

void Muxer::writeFailure(int rc) {
    if (rc == AVERROR_EXIT) {
        failCancelled();
    }
    const Message reason = writeErrorMessage(rc);
    fail(ExitCode::Output, format("無法寫入輸出檔：{}。", reason.chinese),
         format("cannot write the output: {}.", reason.english));
}

} // namespace velmora::encoder
