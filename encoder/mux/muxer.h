#pragma once

#include "encoder/cancel_token.h"
#include "encoder/encode/audio_encoder.h"
#include "encoder/libav/owners.h"
#include "encoder/setup/plan.h"

#include <cstdint>
#include <string>
#include <vector>

namespace velmora::encoder {

// The output stream: the plan's muxer with a video stream and, with audio, an audio stream,
// written to `path`. Write errors and a cancel while writing end the run.
class Muxer {
public:
    // `video` is the opened encoder whose settings the stream and the muxer's buffer take;
    // `audio` is null for video only.
    Muxer(const Plan& plan, const std::string& path, const AVCodecContext& video,
          const AudioEncoder* audio, const CancelToken& cancel);

    // A packet from the video encoder, in its time base.
    void writeVideo(AVPacket* packet);
    // One coded audio frame; an empty one still counts its samples.
    void writeAudio(const std::vector<std::uint8_t>& coded);
    // Writes the trailer and closes the file.
    void finish();

private:
    void addVideoStream(const AVCodecContext& video);
    void addAudioStream(const AudioEncoder& audio);
    int preloadMicros(const AVCodecContext& video) const;
    void write(AVPacket* packet);
    [[noreturn]] void writeFailure(int rc);

    const Plan& plan_;
    av::OutputContext output_;
    AVRational videoTimeBase_{};
    AVStream* videoStream_ = nullptr;
    AVStream* audioStream_ = nullptr;
    int audioFrameSamples_ = 0;
    av::Packet packet_;
    std::int64_t audioSamples_ = 0;
};

} // namespace velmora::encoder
