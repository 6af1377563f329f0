#include "encoder/layer1/allocation.h"

#include "encoder/layer1/bitstream.h"

#include <algorithm>
#include <functional>
#include <limits>

namespace velmora::layer1 {
namespace {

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

    // A min-heap keeps each step logarithmic. Its entries pack the key, in 1/256 dB, above the
    // unit number, so that one integer comparison orders them, lowest unit first among equals.
    constexpr float kKeyScale = 256.0f;
    constexpr int kUnitBits = 8;
    using Entry = std::int64_t;
    const auto entryOf = [&](float k, int u) {
        return (static_cast<Entry>(k * kKeyScale) << kUnitBits) | u;
    };
    const auto unitOf = [](Entry e) { return static_cast<int>(e & ((1 << kUnitBits) - 1)); };
    const auto later = std::greater<Entry>();

    // First the noise that stands above its mask; once all of it is masked, the loudest noise.
    bool masked = false;
    const auto keyOf = [&](int u) {
        return masked ? kSnrDb[code[u]] - level[u] : kSnrDb[code[u]] - smr[u];
    };
    int remaining = request.availableBits;

    // When the frame can mask all the noise, the order of those steps does not matter: take them
    // at once and leave only the rest to the heap.
    int maskingCost = 0;
    std::array<std::uint8_t, kMaxUnits> maskingCode{};
    for (int u = 0; u < unitCount; ++u) {
        if (key[u] == kClosed) {
            continue;
        }
        int c = 0;
        while (c < kMaxAllocation && kSnrDb[c] - smr[u] < 0.0f) {
            ++c;
        }
        maskingCode[u] = static_cast<std::uint8_t>(c);
        maskingCost += c == 0 ? 0 : firstStepCost[u] + kBlocks * (c - 1);
    }
    if (maskingCost <= remaining) {
        remaining -= maskingCost;
        masked = true;
        for (int u = 0; u < unitCount; ++u) {
            if (key[u] != kClosed) {
                code[u] = maskingCode[u];
                key[u] = code[u] == kMaxAllocation ? kClosed : keyOf(u);
            }
        }
    }

    std::array<Entry, kMaxUnits> heap{};
    int size = 0;
    for (int u = 0; u < unitCount; ++u) {
        if (key[u] != kClosed) {
            heap[size++] = entryOf(key[u], u);
        }
    }
    std::make_heap(heap.begin(), heap.begin() + size, later);

    // No step costs less than one bit per sample of a subband.
    while (size > 0 && remaining >= kBlocks) {
        std::pop_heap(heap.begin(), heap.begin() + size, later);
        const Entry worst = heap[--size];
        const int u = unitOf(worst);
        if (!masked && worst >= 0) {
            masked = true;
            heap[size++] = worst;
            for (int i = 0; i < size; ++i) {
                heap[i] = entryOf(keyOf(unitOf(heap[i])), unitOf(heap[i]));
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
        // While this unit would still come first, give it its next step without the heap.
        Entry next = entryOf(keyOf(u), u);
        while (code[u] < kMaxAllocation && kBlocks <= remaining && (size == 0 || heap[0] > next) &&
               (masked || next < 0)) {
            remaining -= kBlocks;
            ++code[u];
            next = entryOf(keyOf(u), u);
        }
        if (code[u] < kMaxAllocation) {
            heap[size++] = next;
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
