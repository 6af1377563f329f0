#include "encoder/encode/new_detail.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <numeric>
#include <vector>

namespace velmora::encoder {
namespace {

class Detector {
public:
    Detector(const PlaneView& previous, const PlaneView& current,
             const std::optional<QuantMatrix>& interMatrix)
        : previous_(previous), current_(current),
          limits_(limitsOf(interMatrix.value_or(flatMatrix(kFlatWeight)))) {
        safeSum_ = static_cast<int>(kSumPerLimit * std::ranges::min(limits_));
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
    Block limits_;
    int safeSum_ = 0;
    int lastDx_ = 0;
    int lastDy_ = 0;
};

} // namespace

bool hasUnpredictableDetail(const PlaneView& previous, const PlaneView& current,
                            const std::optional<QuantMatrix>& interMatrix) {
    return Detector(previous, current, interMatrix).anyBlock();
}

} // namespace velmora::encoder
