#pragma once

#include <cstdint>
#include <memory>
#include <vector>

extern "C" {
#include <libavcodec/codec_id.h>
}

namespace velmora::encoder {

// Whether `-l 1` may be used; the Layer I library plugs in behind makeAudioEncoder.
inline constexpr bool kLayer1Supported = false;

struct AudioEncoderConfig {
    int layer;        // 1 or 2
    int sampleRate;   // 32000, 44100 or 48000
    int channels;     // 1 or 2, interleaved
    int bitrateKbits; // one the layer allows for that channel count
};

// One MPEG audio layer encoder: whole frames of interleaved S16 in, one coded frame out.
class AudioEncoder {
public:
    virtual ~AudioEncoder() = default;
    virtual int frameSamples() const = 0;
    virtual AVCodecID codecId() const = 0;
    // Encodes exactly frameSamples() samples per channel.
    virtual std::vector<std::uint8_t> encodeFrame(const std::int16_t* interleaved) = 0;
};

std::unique_ptr<AudioEncoder> makeAudioEncoder(const AudioEncoderConfig& config);

} // namespace velmora::encoder
