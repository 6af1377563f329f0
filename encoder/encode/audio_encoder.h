#pragma once

#include "encoder/message.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

extern "C" {
#include <libavcodec/codec_id.h>
}

namespace velmora::encoder {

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
    // Frames that carry what the encoder still holds after the last one.
    virtual std::vector<std::vector<std::uint8_t>> flush() { return {}; }
};

// Why a layer cannot carry this configuration, or empty when it can.
std::optional<Message> audioConfigProblem(const AudioEncoderConfig&);

std::unique_ptr<AudioEncoder> makeAudioEncoder(const AudioEncoderConfig& config);

} // namespace velmora::encoder
