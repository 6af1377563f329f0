#pragma once

#include "core/encoder_contract.h"

#include <array>
#include <cstdint>

namespace velmora::layer1 {

inline constexpr int kSubbands = 32;
// Subband samples per subband in one frame.
inline constexpr int kBlocks = 12;
inline constexpr int kMaxChannels = 2;
inline constexpr int kWindowLength = 512;
inline constexpr int kScalefactorCount = 63;
// Allocation codes 1..14 give code + 1 bits per sample; 15 is forbidden.
inline constexpr int kMaxAllocation = 14;

// Header bitrate_index 1..14 in order; index 0 (free format) is not offered.
inline constexpr const auto& kBitratesKbps = contract::kMpegAudioBitrates[0];
// Header sampling_frequency codes 0..2 in order.
inline constexpr std::array<int, 3> kSampleRates = {44100, 48000, 32000};

// Signal-to-noise ratio in dB reached by each allocation code, for the allocation loop.
inline constexpr std::array<float, kMaxAllocation + 1> kSnrDb = {
    0.00f,  7.00f,  16.00f, 25.28f, 31.59f, 37.75f, 43.84f, 49.89f,
    55.93f, 61.96f, 67.98f, 74.01f, 80.03f, 86.05f, 92.01f};

// 1..14, or 0 when the bitrate is not one of Layer I's.
int bitrateIndex(int kbps);
// 0..2, or -1 when the rate is not an MPEG-1 one.
int sampleRateIndex(int hz);

// Scale factor i is 2^(1 - i/3).
const std::array<float, kScalefactorCount>& scalefactors();
// Largest index whose scale factor still covers the peak, so that samples stay in [-1, 1].
int scalefactorIndex(float peak);
// 20 log10 of scale factor i, without the logarithm.
inline float scalefactorDb(int index) {
    constexpr float kAmplitudeDbPerOctave = 6.0206f;
    return kAmplitudeDbPerOctave * (1.0f - static_cast<float>(index) / 3.0f);
}

// The analysis window C[i] (the synthesis window divided by 32).
const std::array<float, kWindowLength>& analysisWindow();

} // namespace velmora::layer1
