/*
 * Turns 8x8 blocks into DCT coefficients and compares them with the largest value each may reach
 * at scale 1. Callers compute the limits once per pass with limitsOf(), rule out most work with
 * the cheap sums from blockSad(), and send only the remaining blocks through blockAt() and
 * transform().
 */
#include "encoder/encode/coefficient_limits.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

extern "C" {
#include <libavutil/pixelutils.h>
}

namespace velmora::encoder {
namespace {

constexpr int kMaxLevel = 255;

// One dimension of the transform: each row's, written out as a column, so that twice over is the
// 8x8 transform.
Block transformRows(const Block& samples) {
    static const auto basis = [] {
        std::array<std::array<float, kBlock>, kBlock> b{};
        for (int u = 0; u < kBlock; ++u) {
            // Row 0 gets sqrt(1/8), the others sqrt(2/8) = 0.5. This makes the basis orthonormal,
            // so squared error is the same before and after.
            const double scale = std::sqrt((u == 0 ? 1.0 : 2.0) / kBlock);
            for (int x = 0; x < kBlock; ++x) {
                b[u][x] = static_cast<float>(
                    scale * std::cos((2 * x + 1) * u * std::numbers::pi / (2 * kBlock)));
            }
        }
        return b;
    }();
    Block columns{};
    for (int y = 0; y < kBlock; ++y) {
        for (int u = 0; u < kBlock; ++u) {
            float sum = 0;
            for (int x = 0; x < kBlock; ++x) {
                sum += basis[u][x] * samples[y * kBlock + x];
            }
            // Stored transposed: coefficient u of row y lands in row u, column y. The second pass
            // thus runs along the other dimension and turns the result back, vertical frequency
            // first.
            columns[u * kBlock + y] = sum;
        }
    }
    return columns;
}

int plainSad(const std::uint8_t* a, std::ptrdiff_t aStride, const std::uint8_t* b,
             std::ptrdiff_t bStride) {
    int sum = 0;
    for (int row = 0; row < kBlock; ++row) {
        for (int col = 0; col < kBlock; ++col) {
            sum += std::abs(a[row * aStride + col] - b[row * bStride + col]);
        }
    }
    return sum;
}

} // namespace

// A level of ±255 is about twice the weight over the flat one.
Block limitsOf(const QuantMatrix& weights) {
    Block limits{};
    for (std::size_t i = 0; i < limits.size(); ++i) {
        // At the flat weight the limit is 2 * 255 = 510, at twice that weight 1020.
        limits[i] = 2.0F * kMaxLevel * static_cast<float>(weights[i]) / kFlatWeight;
    }
    return limits;
}

// Row by row, as the matrices are written: vertical frequency, then horizontal.
Block transform(const Block& samples) {
    return transformRows(transformRows(samples));
}

Block blockAt(const PlaneView& plane, int x, int y) {
    Block samples{};
    for (int row = 0; row < kBlock; ++row) {
        // No bounds are checked: the whole block must lie inside the plane.
        const std::uint8_t* line = plane.data + (y + row) * plane.linesize + x;
        std::copy(line, line + kBlock, samples.begin() + row * kBlock);
    }
    return samples;
}

bool pastLimits(const Block& coefficients, const Block& limits, std::size_t first) {
    for (std::size_t i = first; i < coefficients.size(); ++i) {
        if (std::fabs(coefficients[i]) > limits[i]) {
            return true;
        }
    }
    return false;
}

BlockSad blockSad() {
    static const BlockSad sad = [] {
        // 3 is log2 of 8; 0 promises no alignment, as blocks may start at any sample.
        const av_pixelutils_sad_fn found = av_pixelutils_get_sad_fn(3, 3, 0, nullptr);
        return found != nullptr ? found : plainSad;
    }();
    return sad;
}

} // namespace velmora::encoder
