#pragma once

#include <array>

namespace velmora::layer1 {

// Power spectrum of 512 real samples through one 256-point complex transform, with real and
// imaginary parts in separate arrays so that the butterflies vectorise.
class PowerSpectrum512 {
public:
    static constexpr int kSize = 512;
    static constexpr int kBins = kSize / 2 + 1;

    PowerSpectrum512();
    // power[k] = |sum_n x[n] e^(-2 pi i k n / 512)|^2 for k = 0..256.
    void compute(const float* x, std::array<float, kBins>& power);

private:
    static constexpr int kHalf = kSize / 2;
    std::array<int, kHalf> bitReversed_{};
    // Twiddles of every stage back to back: the stage joining blocks of h starts at index h.
    std::array<float, kHalf> twiddleRe_{};
    std::array<float, kHalf> twiddleIm_{};
    std::array<float, kHalf> unpackRe_{};
    std::array<float, kHalf> unpackIm_{};
    alignas(64) std::array<float, kHalf> re_{};
    alignas(64) std::array<float, kHalf> im_{};
};

} // namespace velmora::layer1
