#pragma once

#include "encoder/setup/parameter_file.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace velmora::encoder {

// One plane of 8-bit samples.
struct PlaneView {
    const std::uint8_t* data;
    std::ptrdiff_t linesize;
    int width;
    int height;
};

// What MPEG-1 can code of an 8x8 block at quantiser scale 1, for the intra guard and the
// new-detail check: no coefficient level beyond ±255, and libavcodec clips what goes past it.
inline constexpr int kBlock = 8;
using Block = std::array<float, kBlock * kBlock>;

// No coefficient of the orthonormal DCT exceeds a quarter of the block's absolute sum, so a
// block whose sum stays under this many limits cannot pass one.
inline constexpr int kSumPerLimit = 4;

// What each coefficient may reach at scale 1 under `weights`.
Block limitsOf(const QuantMatrix& weights);
// The orthonormal 8x8 DCT, whose scale is the one MPEG-1's quantiser divides.
Block transform(const Block& samples);
Block blockAt(const PlaneView& plane, int x, int y);
// Whether a coefficient from `first` on passes its limit.
bool pastLimits(const Block& coefficients, const Block& limits, std::size_t first);
// The sum of absolute differences of two 8x8 blocks of samples; a stride of 0 repeats one row.
using BlockSad = int (*)(const std::uint8_t* a, std::ptrdiff_t aStride, const std::uint8_t* b,
                         std::ptrdiff_t bStride);
// libavutil's vector code where it has one: the detectors' passes over every picture are sums
// of differences. Callers fetch it once a pass: fetched for every block, the lookup cost
// two thirds of what the sums themselves did.
BlockSad blockSad();

} // namespace velmora::encoder
