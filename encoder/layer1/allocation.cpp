#include "encoder/layer1/allocation.h"

#include <algorithm>
#include <limits>

namespace velmora::layer1 {
namespace {

constexpr int kScalefactorBits = 6;
constexpr int kFirstStepBits = 2;
constexpr float kClosed = std::numeric_limits<float>::infinity();

} // namespace

void allocateBits(const AllocationRequest& request, AllocationResult& result) {
    // One unit per allocation field: a channel's subband, or a subband shared above the bound.
    constexpr int kMaxUnits = kMaxChannels * kSubbands;
    std::array<std::uint8_t, kMaxUnits> channel{};
    std::array<std::uint8_t, kMaxUnits> subband{};
    std::array<std::uint8_t, kMaxUnits> code{};
    std::array<int, kMaxUnits> firstStepCost{};
    std::array<float, kMaxUnits> smr{};
    std::array<float, kMaxUnits> level{};
    // What the greedy step minimises; closed units hold infinity so that a plain scan skips them.
    alignas(64) std::array<float, kMaxUnits> key{};
    int unitCount = 0;
    for (int sb = 0; sb < kSubbands; ++sb) {
        const bool shared = sb >= request.bound;
        const int owners = shared ? 1 : request.channels;
        for (int ch = 0; ch < owners; ++ch) {
            const int u = unitCount++;
            channel[u] = static_cast<std::uint8_t>(ch);
            subband[u] = static_cast<std::uint8_t>(sb);
            firstStepCost[u] =
                kScalefactorBits * (shared ? request.channels : 1) + kFirstStepBits * kBlocks;
            smr[u] = request.smr[ch][sb];
            level[u] = request.level[ch][sb];
            key[u] = request.active[ch][sb] ? kSnrDb[0] - smr[u] : kClosed;
        }
    }
    for (int u = unitCount; u < kMaxUnits; ++u) {
        key[u] = kClosed;
    }

    // First the noise that stands above its mask; once all of it is masked, the loudest noise.
    bool masked = false;
    const auto keyOf = [&](int u) {
        return masked ? kSnrDb[code[u]] - level[u] : kSnrDb[code[u]] - smr[u];
    };
    int remaining = request.availableBits;
    for (;;) {
        int worst = 0;
        for (int u = 1; u < kMaxUnits; ++u) {
            worst = key[u] < key[worst] ? u : worst;
        }
        if (key[worst] == kClosed) {
            break;
        }
        if (!masked && key[worst] >= 0.0f) {
            masked = true;
            for (int u = 0; u < unitCount; ++u) {
                if (key[u] != kClosed) {
                    key[u] = keyOf(u);
                }
            }
            continue;
        }
        const int cost = code[worst] == 0 ? firstStepCost[worst] : kBlocks;
        if (cost > remaining) {
            key[worst] = kClosed;
            continue;
        }
        remaining -= cost;
        ++code[worst];
        key[worst] = code[worst] == kMaxAllocation ? kClosed : keyOf(worst);
    }

    for (auto& row : result.code) {
        row.fill(0);
    }
    result.bitsUsed = request.availableBits - remaining;
    result.minMaskToNoise = std::numeric_limits<float>::infinity();
    for (int u = 0; u < unitCount; ++u) {
        result.code[channel[u]][subband[u]] = code[u];
        if (request.active[channel[u]][subband[u]]) {
            result.minMaskToNoise = std::min(result.minMaskToNoise, kSnrDb[code[u]] - smr[u]);
        }
    }
}

} // namespace velmora::layer1
