#pragma once

#include "encoder/layer1/tables.h"

#include <array>

namespace velmora::layer1 {

using SubbandBlock = std::array<float, kSubbands>;
using SubbandFrame = std::array<SubbandBlock, kBlocks>;

// The polyphase analysis filterbank, folded so that each block costs one windowing pass and a
// 32-point cosine transform instead of the 32 x 64 matrix.
class AnalysisFilterbank {
public:
    // Input samples one frame needs: the window's history plus the frame.
    static constexpr int kHistory = kWindowLength - kSubbands;
    static constexpr int kInputSamples = kHistory + kBlocks * kSubbands;

    AnalysisFilterbank();
    // input holds kInputSamples samples, oldest first; the frame's own samples are the last 384.
    void analyse(const float* input, SubbandFrame& out) const;

private:
    // The window reversed, so that it runs forward over samples stored oldest first.
    alignas(64) std::array<float, kWindowLength> reversedWindow_{};
    // cos((2i + 1) m pi / 64) for i < 16, even m = 2k in evenCosine_[k], odd m = 2k + 1 in
    // oddCosine_[k].
    alignas(64) std::array<std::array<float, kSubbands / 2>, kSubbands / 2> evenCosine_{};
    alignas(64) std::array<std::array<float, kSubbands / 2>, kSubbands / 2> oddCosine_{};
};

} // namespace velmora::layer1
