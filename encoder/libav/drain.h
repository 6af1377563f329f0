#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
}

// The receive half of libav's send/receive loop, for decoders (frames) and encoders (packets).
// Header-only so that tests and benchmarks that link libavcodec but not the encoder use it too.
namespace velmora::encoder::av {

inline int receive(AVCodecContext* codec, AVFrame* frame) {
    return avcodec_receive_frame(codec, frame);
}
inline int receive(AVCodecContext* codec, AVPacket* packet) {
    return avcodec_receive_packet(codec, packet);
}
inline void unref(AVFrame* frame) {
    av_frame_unref(frame);
}
inline void unref(AVPacket* packet) {
    av_packet_unref(packet);
}

// Hands each frame or packet the codec has ready to `use`, then clears it. Returns 0 once the
// codec wants more input or is flushed, or the first error code.
template <typename Output, typename Use>
int drain(AVCodecContext* codec, Output* output, Use&& use) {
    while (true) {
        const int rc = receive(codec, output);
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) {
            return 0;
        }
        if (rc < 0) {
            return rc;
        }
        use(output);
        unref(output);
    }
}

} // namespace velmora::encoder::av
