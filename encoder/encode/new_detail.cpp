#include "encoder/encode/new_detail.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <numbers>
#include <numeric>
#include <vector>

namespace velmora::encoder {
namespace {

constexpr int kBlock = 8;
constexpr int kMaxLevel = 255;
constexpr std::uint16_t kDefaultInterWeight = 16; // MPEG-1's default inter matrix is flat

constexpr QuantMatrix kDefaultIntraMatrix{
    8,  16, 19, 22, 26, 27, 29, 34, 16, 16, 22, 24, 27, 29, 34, 37, 19, 22, 26, 27, 29, 34,
    34, 38, 22, 22, 26, 27, 29, 34, 37, 40, 22, 26, 27, 29, 32, 35, 40, 48, 26, 27, 29, 32,
    35, 40, 48, 58, 26, 27, 29, 34, 38, 46, 56, 69, 27, 29, 35, 38, 46, 56, 69, 83};

using Block = std::array<float, kBlock * kBlock>;
using Limits = std::array<float, kBlock * kBlock>;

// What each coefficient may reach at scale 1: a level of ±255 is about twice the weight over 16.
Limits limitsOf(const QuantMatrix& weights) {
    Limits limits{};
    for (std::size_t i = 0; i < limits.size(); ++i) {
        limits[i] = 2.0F * kMaxLevel * static_cast<float>(weights[i]) / 16;
    }
    return limits;
}

// One dimension of the orthonormal DCT, whose scale is the one MPEG-1's quantiser divides: each
// row's transform, written out as a column, so that twice over is the 8x8 transform.
Block transformRows(const Block& samples) {
    static const auto basis = [] {
        std::array<std::array<float, kBlock>, kBlock> b{};
        for (int u = 0; u < kBlock; ++u) {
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
            columns[u * kBlock + y] = sum;
        }
    }
    return columns;
}

// Row by row, as the matrices are written: vertical frequency, then horizontal.
Block transform(const Block& samples) {
    return transformRows(transformRows(samples));
}

QuantMatrix flatMatrix(std::uint16_t weight) {
    QuantMatrix matrix;
    matrix.fill(weight);
    return matrix;
}

Block blockAt(const PlaneView& plane, int x, int y) {
    Block samples{};
    for (int row = 0; row < kBlock; ++row) {
        const std::uint8_t* line = plane.data + (y + row) * plane.linesize + x;
        std::copy(line, line + kBlock, samples.begin() + row * kBlock);
    }
    return samples;
}

// Whether a coefficient from `first` on passes its limit.
bool pastLimits(const Block& coefficients, const Limits& limits, std::size_t first) {
    for (std::size_t i = first; i < coefficients.size(); ++i) {
        if (std::fabs(coefficients[i]) > limits[i]) {
            return true;
        }
    }
    return false;
}

class Detector {
public:
    Detector(const PlaneView& previous, const PlaneView& current,
             const std::optional<QuantMatrix>& interMatrix)
        : previous_(previous), current_(current),
          limits_(limitsOf(interMatrix.value_or(flatMatrix(kDefaultInterWeight)))) {
        // No coefficient of the orthonormal DCT exceeds a quarter of the block's absolute sum.
        safeSum_ = static_cast<int>(4 * std::ranges::min(limits_));
    }

    bool anyBlock() {
        // The blocks' sums in place, row by row across the plane: the one pass every picture
        // pays, so written for the vector unit.
        const int width = current_.width / kBlock * kBlock;
        std::vector<std::uint16_t> columns(static_cast<std::size_t>(width));
        for (int y = 0; y + kBlock <= current_.height; y += kBlock) {
            std::ranges::fill(columns, 0);
            for (int row = y; row < y + kBlock; ++row) {
                const std::uint8_t* c = current_.data + row * current_.linesize;
                const std::uint8_t* p = previous_.data + row * previous_.linesize;
                for (int x = 0; x < width; ++x) {
                    columns[x] = static_cast<std::uint16_t>(columns[x] + std::abs(c[x] - p[x]));
                }
            }
            for (int x = 0; x < width; x += kBlock) {
                const int sum =
                    std::accumulate(columns.begin() + x, columns.begin() + x + kBlock, 0);
                if (sum > safeSum_ && !predictable(x, y)) {
                    return true;
                }
            }
        }
        return false;
    }

private:
    int sad(int x, int y, int dx, int dy) const {
        int sum = 0;
        for (int row = 0; row < kBlock; ++row) {
            const std::uint8_t* c = current_.data + (y + row) * current_.linesize + x;
            const std::uint8_t* p = previous_.data + (y + dy + row) * previous_.linesize + x + dx;
            for (int col = 0; col < kBlock; ++col) {
                sum += std::abs(c[col] - p[col]);
            }
        }
        return sum;
    }

    bool clips(int x, int y, int dx, int dy) const {
        Block residual = blockAt(current_, x, y);
        const Block predicted = blockAt(previous_, x + dx, y + dy);
        std::ranges::transform(residual, predicted, residual.begin(), std::minus<>());
        return pastLimits(transform(residual), limits_, 0);
    }

    bool inside(int x, int y) const {
        return x >= 0 && y >= 0 && x + kBlock <= previous_.width && y + kBlock <= previous_.height;
    }

    bool predictable(int x, int y) {
        if (!clips(x, y, 0, 0)) {
            return true;
        }
        // Rings outwards, from where the last moved block was found: motion is mostly shared.
        int best = -1;
        int bestDx = 0;
        int bestDy = 0;
        const auto tryAt = [&](int dx, int dy) {
            if (!inside(x + dx, y + dy)) {
                return false;
            }
            const int sum = sad(x, y, dx, dy);
            if (best < 0 || sum < best) {
                best = sum;
                bestDx = dx;
                bestDy = dy;
            }
            return sum <= safeSum_;
        };
        bool found = tryAt(lastDx_, lastDy_);
        for (int ring = 1; ring <= kNewDetailSearch && !found; ++ring) {
            for (int k = -ring; k <= ring && !found; ++k) {
                found = tryAt(k, -ring) || tryAt(k, ring) ||
                        (std::abs(k) != ring && (tryAt(-ring, k) || tryAt(ring, k)));
            }
        }
        if (found || (best >= 0 && !clips(x, y, bestDx, bestDy))) {
            lastDx_ = bestDx;
            lastDy_ = bestDy;
            return true;
        }
        return false;
    }

    PlaneView previous_;
    PlaneView current_;
    Limits limits_;
    int safeSum_ = 0;
    int lastDx_ = 0;
    int lastDy_ = 0;
};

} // namespace

bool hasIntraClipping(const PlaneView& picture, const std::optional<QuantMatrix>& intraMatrix) {
    const Limits limits = limitsOf(intraMatrix.value_or(kDefaultIntraMatrix));
    // The DC term has a precision of its own; the AC terms' bound is a quarter of the absolute
    // deviation from the block's mean.
    const float safeDeviation = 4 * *std::ranges::min_element(limits.begin() + 1, limits.end());
    for (int y = 0; y + kBlock <= picture.height; y += kBlock) {
        for (int x = 0; x + kBlock <= picture.width; x += kBlock) {
            const Block samples = blockAt(picture, x, y);
            const float mean = std::accumulate(samples.begin(), samples.end(), 0.0F) /
                               static_cast<float>(samples.size());
            float deviation = 0;
            for (float sample : samples) {
                deviation += std::fabs(sample - mean);
            }
            if (deviation > safeDeviation && pastLimits(transform(samples), limits, 1)) {
                return true;
            }
        }
    }
    return false;
}

bool hasUnpredictableDetail(const PlaneView& previous, const PlaneView& current,
                            const std::optional<QuantMatrix>& interMatrix) {
    return Detector(previous, current, interMatrix).anyBlock();
}

} // namespace velmora::encoder
