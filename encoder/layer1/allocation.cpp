#include "encoder/layer1/allocation.h"

#include <algorithm>
#include <limits>

namespace velmora::layer1 {
namespace {

constexpr int kScalefactorBits = 6;
constexpr int kFirstStepBits = 2;

struct Unit {
    int channel;
    int subband;
    int scalefactorBits;
    float smr;
    float level;
    bool open;
};

} // namespace

void allocateBits(const AllocationRequest& request, AllocationResult& result) {
    std::array<Unit, kMaxChannels * kSubbands> units{};
    int unitCount = 0;
    for (int sb = 0; sb < kSubbands; ++sb) {
        const bool shared = sb >= request.bound;
        const int owners = shared ? 1 : request.channels;
        for (int ch = 0; ch < owners; ++ch) {
            const int scalefactorBits = kScalefactorBits * (shared ? request.channels : 1);
            units[unitCount++] = Unit{ch,
                                      sb,
                                      scalefactorBits,
                                      request.smr[ch][sb],
                                      request.level[ch][sb],
                                      request.active[ch][sb]};
        }
    }
    for (auto& row : result.code) {
        row.fill(0);
    }

    int remaining = request.availableBits;
    bool masked = false;
    for (;;) {
        Unit* worst = nullptr;
        float worstMnr = std::numeric_limits<float>::infinity();
        float loudestNoise = -std::numeric_limits<float>::infinity();
        for (int u = 0; u < unitCount; ++u) {
            Unit& unit = units[u];
            if (!unit.open) {
                continue;
            }
            const float snr = kSnrDb[result.code[unit.channel][unit.subband]];
            if (masked) {
                const float noise = unit.level - snr;
                if (noise > loudestNoise) {
                    loudestNoise = noise;
                    worst = &unit;
                }
            } else if (worst == nullptr || snr - unit.smr < worstMnr) {
                worstMnr = snr - unit.smr;
                worst = &unit;
            }
        }
        if (worst == nullptr) {
            break;
        }
        if (!masked && worstMnr >= 0.0f) {
            masked = true;
            continue;
        }
        std::uint8_t& code = result.code[worst->channel][worst->subband];
        const int cost = code == 0 ? worst->scalefactorBits + kFirstStepBits * kBlocks : kBlocks;
        if (cost > remaining) {
            worst->open = false;
            continue;
        }
        remaining -= cost;
        ++code;
        if (code == kMaxAllocation) {
            worst->open = false;
        }
    }

    result.bitsUsed = request.availableBits - remaining;
    result.minMaskToNoise = std::numeric_limits<float>::infinity();
    for (int u = 0; u < unitCount; ++u) {
        const Unit& unit = units[u];
        if (request.active[unit.channel][unit.subband]) {
            const float mnr = kSnrDb[result.code[unit.channel][unit.subband]] - unit.smr;
            result.minMaskToNoise = std::min(result.minMaskToNoise, mnr);
        }
    }
}

} // namespace velmora::layer1
