#include "encoder/layer1/fft.h"

#include "encoder/layer1/hot_path.h"

#include <cmath>
#include <numbers>

namespace velmora::layer1 {
namespace {

// One run of radix-2 butterflies; the arrays never overlap, which lets the loop vectorise.
inline void butterflies(float* __restrict ar, float* __restrict ai, float* __restrict br,
                        float* __restrict bi, const float* __restrict wr,
                        const float* __restrict wi, int h) {
    for (int j = 0; j < h; ++j) {
        const float tr = wr[j] * br[j] - wi[j] * bi[j];
        const float ti = wr[j] * bi[j] + wi[j] * br[j];
        br[j] = ar[j] - tr;
        bi[j] = ai[j] - ti;
        ar[j] += tr;
        ai[j] += ti;
    }
}

} // namespace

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
    // The stage that joins blocks of h uses e^(-i pi j / h) for j < h, stored from index h.
    for (int h = 1; h < kHalf; h *= 2) {
        for (int j = 0; j < h; ++j) {
            const double angle = -std::numbers::pi * j / h;
            twiddleRe_[h + j] = static_cast<float>(std::cos(angle));
            twiddleIm_[h + j] = static_cast<float>(std::sin(angle));
        }
    }
    for (int k = 0; k < kHalf; ++k) {
        const double angle = -2.0 * std::numbers::pi * k / kSize;
        unpackRe_[k] = static_cast<float>(std::cos(angle));
        unpackIm_[k] = static_cast<float>(std::sin(angle));
    }
}

VELMORA_LAYER1_HOT_PATH void PowerSpectrum512::compute(const float* x,
                                                       std::array<float, kBins>& power) {
    // Even samples as real parts, odd ones as imaginary parts.
    for (int i = 0; i < kHalf; ++i) {
        re_[bitReversed_[i]] = x[2 * i];
        im_[bitReversed_[i]] = x[2 * i + 1];
    }
    // The first two stages at once: twiddles 1 and -i need no multiplication.
    for (int i = 0; i < kHalf; i += 4) {
        const float aRe = re_[i] + re_[i + 1];
        const float aIm = im_[i] + im_[i + 1];
        const float bRe = re_[i] - re_[i + 1];
        const float bIm = im_[i] - im_[i + 1];
        const float cRe = re_[i + 2] + re_[i + 3];
        const float cIm = im_[i + 2] + im_[i + 3];
        const float dRe = re_[i + 2] - re_[i + 3];
        const float dIm = im_[i + 2] - im_[i + 3];
        re_[i] = aRe + cRe;
        im_[i] = aIm + cIm;
        re_[i + 2] = aRe - cRe;
        im_[i + 2] = aIm - cIm;
        // -i * d = (d.im, -d.re)
        re_[i + 1] = bRe + dIm;
        im_[i + 1] = bIm - dRe;
        re_[i + 3] = bRe - dIm;
        im_[i + 3] = bIm + dRe;
    }
    for (int h = 4; h < kHalf; h *= 2) {
        for (int start = 0; start < kHalf; start += 2 * h) {
            butterflies(re_.data() + start, im_.data() + start, re_.data() + start + h,
                        im_.data() + start + h, twiddleRe_.data() + h, twiddleIm_.data() + h, h);
        }
    }
    // Separate the two interleaved real transforms and combine them into one of 512 points:
    // X[k] = E[k] + e^(-i pi k / 256) O[k], with E and O the transforms of even and odd samples.
    const float dc = re_[0] + im_[0];
    const float nyquist = re_[0] - im_[0];
    power[0] = dc * dc;
    power[kHalf] = nyquist * nyquist;
    for (int k = 1; k < kHalf; ++k) {
        const int m = kHalf - k;
        const float evenRe = 0.5f * (re_[k] + re_[m]);
        const float evenIm = 0.5f * (im_[k] - im_[m]);
        const float oddRe = 0.5f * (im_[k] + im_[m]);
        const float oddIm = -0.5f * (re_[k] - re_[m]);
        const float wr = unpackRe_[k];
        const float wi = unpackIm_[k];
        const float xr = evenRe + wr * oddRe - wi * oddIm;
        const float xi = evenIm + wr * oddIm + wi * oddRe;
        power[k] = xr * xr + xi * xi;
    }
}

} // namespace velmora::layer1
