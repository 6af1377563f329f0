#pragma once

#include <array>
#include <complex>

namespace velmora::layer1 {

// Power spectrum of 512 real samples through one 256-point complex transform.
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
    std::array<std::complex<float>, kHalf / 2> twiddle_{};
    std::array<std::complex<float>, kHalf / 2 + 1> unpackTwiddle_{};
    std::array<std::complex<float>, kHalf> work_{};
};

} // namespace velmora::layer1
