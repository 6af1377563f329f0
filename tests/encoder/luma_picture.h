#pragma once

#include "encoder/encode/coefficient_limits.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace velmora::test {

// A small luma plane drawn from a few sharp features, for the tuning's detectors.
struct LumaPicture {
    static constexpr int kWidth = 96;
    static constexpr int kHeight = 32;
    static constexpr std::uint8_t kBlack = 16;
    static constexpr std::uint8_t kWhite = 235;

    std::vector<std::uint8_t> samples = std::vector<std::uint8_t>(kWidth * kHeight, kBlack);

    void fill(int x0, int y0, int width, int height, const std::function<int(int, int)>& value) {
        for (int y = y0; y < y0 + height; ++y) {
            for (int x = x0; x < x0 + width; ++x) {
                samples[y * kWidth + x] = static_cast<std::uint8_t>(value(x, y));
            }
        }
    }
    // A white bar three samples wide: one sharp feature, nothing like it nearby.
    LumaPicture& bar(int x) {
        fill(x, 0, 3, kHeight, [](int, int) { return kWhite; });
        return *this;
    }
    LumaPicture& stripes(int x0, int width) {
        fill(x0, 8, width, 16, [](int x, int) { return x % 4 < 2 ? kWhite : kBlack; });
        return *this;
    }
    LumaPicture& patch(int level) {
        fill(40, 8, 16, 16, [level](int, int) { return level; });
        return *this;
    }
    encoder::PlaneView view() const { return {samples.data(), kWidth, kWidth, kHeight}; }
};

} // namespace velmora::test
