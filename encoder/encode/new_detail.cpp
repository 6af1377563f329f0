#include "encoder/encode/new_detail.h"

#include <algorithm>
#include <cstdlib>
#include <functional>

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
        for (int y = 0; y + kBlock <= current_.height; y += kBlock) {
            for (int x = 0; x + kBlock <= current_.width; x += kBlock) {
                if (sad(x, y, 0, 0) > safeSum_ && !predictable(x, y)) {
                    return true;
                }
            }
        }
        return false;
    }

private:
    int sad(int x, int y, int dx, int dy) const {
        return sad_(current_.data + y * current_.linesize + x, current_.linesize,
                    previous_.data + (y + dy) * previous_.linesize + x + dx, previous_.linesize);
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

    BlockSad sad_ = blockSad();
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
