#pragma once

#include "encoder/layer1/tables.h"

#include <array>
#include <cstdint>

namespace velmora::layer1 {

template <typename T>
using PerChannel = std::array<std::array<T, kSubbands>, kMaxChannels>;

struct AllocationRequest {
    int channels = 1;
    // Subbands from here up take one allocation for both channels (intensity stereo).
    int bound = kSubbands;
    // Bits left for scale factors and samples once header and allocation fields are paid.
    int availableBits = 0;
    // Signal-to-mask ratio in dB; for shared subbands only channel 0 is read.
    PerChannel<float> smr{};
    // Level of the subband in dB (its scale factor), which ranks the noise once all of it is
    // masked.
    PerChannel<float> level{};
    // A subband whose samples are all zero never takes bits.
    PerChannel<bool> active{};
};

struct AllocationResult {
    PerChannel<std::uint8_t> code{};
    // Smallest mask-to-noise ratio over the active subbands; negative means audible noise.
    float minMaskToNoise = 0.0f;
    int bitsUsed = 0;
};

// Greedy: each step gives one more bit per sample to the subband whose noise stands highest above
// its mask, as long as the frame has room. Once every subband's noise is masked, the bits left
// lower the loudest noise instead, so that a higher bitrate still buys fidelity.
void allocateBits(const AllocationRequest&, AllocationResult&);

} // namespace velmora::layer1
