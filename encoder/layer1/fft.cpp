#include "encoder/layer1/fft.h"

#include <cmath>
#include <numbers>

namespace velmora::layer1 {

PowerSpectrum512::PowerSpectrum512() {
    int bits = 0;
    while ((1 << bits) < kHalf) {
        ++bits;
    }
    for (int i = 0; i < kHalf; ++i) {
        int r = 0;
        for (int b = 0; b < bits; ++b) {
            r |= ((i >> b) & 1) << (bits - 1 - b);
        }
        bitReversed_[i] = r;
    }
    for (int i = 0; i < kHalf / 2; ++i) {
        const double angle = -2.0 * std::numbers::pi * i / kHalf;
        twiddle_[i] = {static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle))};
    }
    for (int k = 0; k <= kHalf / 2; ++k) {
        const double angle = -2.0 * std::numbers::pi * k / kSize;
        unpackTwiddle_[k] = {static_cast<float>(std::cos(angle)),
                             static_cast<float>(std::sin(angle))};
    }
}

void PowerSpectrum512::compute(const float* x, std::array<float, kBins>& power) {
    // Even samples as real parts, odd ones as imaginary parts.
    for (int i = 0; i < kHalf; ++i) {
        work_[bitReversed_[i]] = {x[2 * i], x[2 * i + 1]};
    }
    for (int span = 1, stride = kHalf / 2; span < kHalf; span *= 2, stride /= 2) {
        for (int start = 0; start < kHalf; start += 2 * span) {
            for (int j = 0; j < span; ++j) {
                const std::complex<float> w = twiddle_[j * stride];
                const std::complex<float> a = work_[start + j];
                const std::complex<float> b = work_[start + j + span];
                // Written out: std::complex's operator* checks for infinities on every call.
                const std::complex<float> wb{w.real() * b.real() - w.imag() * b.imag(),
                                             w.real() * b.imag() + w.imag() * b.real()};
                work_[start + j] = a + wb;
                work_[start + j + span] = a - wb;
            }
        }
    }
    // Separate the two interleaved real transforms and combine them into one of 512 points.
    const auto norm = [](std::complex<float> c) {
        return c.real() * c.real() + c.imag() * c.imag();
    };
    const float dc = work_[0].real() + work_[0].imag();
    const float nyquist = work_[0].real() - work_[0].imag();
    power[0] = dc * dc;
    power[kHalf] = nyquist * nyquist;
    for (int k = 1; k <= kHalf / 2; ++k) {
        for (const int bin : {k, kHalf - k}) {
            const std::complex<float> zk = work_[bin];
            const std::complex<float> zm = std::conj(work_[kHalf - bin]);
            const std::complex<float> even = 0.5f * (zk + zm);
            const std::complex<float> odd = std::complex<float>(0.0f, -0.5f) * (zk - zm);
            std::complex<float> w = unpackTwiddle_[bin <= kHalf / 2 ? bin : kHalf - bin];
            if (bin > kHalf / 2) {
                // e^(-i pi bin / 256) past the quarter turn mirrors as -conj.
                w = -std::conj(w);
            }
            const std::complex<float> wo{w.real() * odd.real() - w.imag() * odd.imag(),
                                         w.real() * odd.imag() + w.imag() * odd.real()};
            power[bin] = norm(even + wo);
        }
    }
}

} // namespace velmora::layer1
