#include "encoder/layer1/filterbank.h"

#include "encoder/layer1/hot_path.h"

#include <cmath>
#include <numbers>

namespace velmora::layer1 {
namespace {

constexpr int kPhases = kWindowLength / (2 * kSubbands);
constexpr int kFolded = 2 * kSubbands;
constexpr int kHalfBands = kSubbands / 2;

} // namespace

AnalysisFilterbank::AnalysisFilterbank() {
    const auto& window = analysisWindow();
    for (int u = 0; u < kWindowLength; ++u) {
        reversedWindow_[u] = window[kWindowLength - 1 - u];
    }
    for (int m = 0; m < kHalfBands; ++m) {
        for (int i = 0; i < kHalfBands; ++i) {
            evenCosine_[m][i] =
                static_cast<float>(std::cos((2 * i + 1) * (2 * m) * std::numbers::pi / 64.0));
            oddCosine_[m][i] =
                static_cast<float>(std::cos((2 * i + 1) * (2 * m + 1) * std::numbers::pi / 64.0));
        }
    }
}

VELMORA_LAYER1_HOT_PATH void AnalysisFilterbank::analyse(const float* input,
                                                         SubbandFrame& out) const {
    for (int block = 0; block < kBlocks; ++block) {
        const float* x = input + block * kSubbands;
        // folded[r] sums the eight windowed phases; Y[k] of the textbook form is folded[63 - k].
        std::array<float, kFolded> folded{};
        for (int phase = 0; phase < kPhases; ++phase) {
            const float* w = reversedWindow_.data() + phase * kFolded;
            const float* s = x + phase * kFolded;
            for (int r = 0; r < kFolded; ++r) {
                folded[r] += w[r] * s[r];
            }
        }
        const auto y = [&](int k) { return folded[kFolded - 1 - k]; };
        // The cosine matrix is even around k = 16 and odd around k = 48, which halves it.
        std::array<float, kSubbands> a{};
        a[0] = y(16);
        for (int m = 1; m < 16; ++m) {
            a[m] = y(16 + m) + y(16 - m);
        }
        a[16] = y(32) + y(0);
        for (int m = 17; m < kSubbands; ++m) {
            a[m] = y(16 + m) - y(80 - m);
        }
        // cos((2(31 - i) + 1) m pi / 64) = (-1)^m cos((2i + 1) m pi / 64): the even and odd
        // terms, summed apart over half the outputs, give all of them.
        std::array<float, kHalfBands> even{};
        std::array<float, kHalfBands> odd{};
        for (int m = 0; m < kHalfBands; ++m) {
            const float ae = a[2 * m];
            const float ao = a[2 * m + 1];
            const auto& ce = evenCosine_[m];
            const auto& co = oddCosine_[m];
            // Kept as a loop so that it, not the loop around it, is the one vectorised.
#pragma GCC unroll 1
            for (int i = 0; i < kHalfBands; ++i) {
                even[i] += ae * ce[i];
                odd[i] += ao * co[i];
            }
        }
        SubbandBlock& s = out[block];
        for (int i = 0; i < kHalfBands; ++i) {
            s[i] = even[i] + odd[i];
            s[kSubbands - 1 - i] = even[i] - odd[i];
        }
    }
}

} // namespace velmora::layer1
