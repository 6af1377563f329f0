#pragma once

#include "encoder/layer1/layer1_encoder.h"
#include "tests/layer1/libavcodec_decoder.h"

#include <cstdint>
#include <string>
#include <vector>

namespace velmora::layer1::test {

// A Layer I frame holds 384 samples per channel (ISO/IEC 11172-3), and the encoder's output lags
// its input by 481 samples: written out, so that the tests hold the encoder to them.
inline constexpr int kFrameSamples = 384;
inline constexpr int kDelaySamples = 481;

enum class SignalKind { Tones, Sweep, Noise, Speech, Music };

const char* nameOf(SignalKind);
const char* nameOf(ChannelMode);

// Interleaved samples in [-1, 1), made the same way on every run.
std::vector<float> makeSignal(SignalKind, int sampleRate, int channels, int frames);
// Rounded to 16 bits, as the encoder's caller hands them over.
std::vector<std::int16_t> toS16(const std::vector<float>& samples);
std::vector<float> fromS16(const std::vector<std::int16_t>& samples);

struct Encoded {
    std::vector<std::uint8_t> bytes;
    std::vector<std::size_t> frameSizes;
};

// Every frame of the input, then the flush frames that carry the delayed tail out.
Encoded encodeAll(const Config&, const std::vector<std::int16_t>& interleaved,
                  Allocation = Allocation::PsychoacousticModel1);

// The mpg123 program, run without a shell on a file in a private directory.
Decoded decodeWithMpg123(const std::vector<std::uint8_t>& stream);

// Signal-to-noise ratio in dB of each channel: decoded against input, shifted by the delay.
std::vector<double> snrDb(const std::vector<float>& input, const Decoded& decoded, int delay);

} // namespace velmora::layer1::test
