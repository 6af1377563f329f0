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
    // What the greedy step minimises; silent subbands never open.
    std::array<float, kMaxUnits> key{};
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

    // A min-heap on the key, lowest unit first among equals, keeps each step logarithmic.
    struct Entry {
        float key;
        std::uint8_t unit;
    };
    const auto later = [](const Entry& a, const Entry& b) {
        return a.key > b.key || (a.key == b.key && a.unit > b.unit);
    };
    std::array<Entry, kMaxUnits> heap{};
    int size = 0;
    for (int u = 0; u < unitCount; ++u) {
        if (key[u] != kClosed) {
            heap[size++] = Entry{key[u], static_cast<std::uint8_t>(u)};
        }
    }
    std::make_heap(heap.begin(), heap.begin() + size, later);

    // First the noise that stands above its mask; once all of it is masked, the loudest noise.
    bool masked = false;
    const auto keyOf = [&](int u) {
        return masked ? kSnrDb[code[u]] - level[u] : kSnrDb[code[u]] - smr[u];
    };
    int remaining = request.availableBits;
    while (size > 0) {
        std::pop_heap(heap.begin(), heap.begin() + size, later);
        const Entry worst = heap[--size];
        const int u = worst.unit;
        if (!masked && worst.key >= 0.0f) {
            masked = true;
            heap[size++] = worst;
            for (int i = 0; i < size; ++i) {
                heap[i].key = keyOf(heap[i].unit);
            }
            std::make_heap(heap.begin(), heap.begin() + size, later);
            continue;
        }
        const int cost = code[u] == 0 ? firstStepCost[u] : kBlocks;
        if (cost > remaining) {
            continue;
        }
        remaining -= cost;
        ++code[u];
        if (code[u] < kMaxAllocation) {
            heap[size++] = Entry{keyOf(u), static_cast<std::uint8_t>(u)};
            std::push_heap(heap.begin(), heap.begin() + size, later);
        }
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
