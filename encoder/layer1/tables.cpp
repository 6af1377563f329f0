#include "encoder/layer1/tables.h"

#include "encoder/layer1/fast_math.h"

#include <algorithm>
#include <cmath>

namespace velmora::layer1 {

int bitrateIndex(int kbps) {
    const auto it = std::find(kBitratesKbps.begin(), kBitratesKbps.end(), kbps);
    return it == kBitratesKbps.end() ? 0 : static_cast<int>(it - kBitratesKbps.begin()) + 1;
}

int sampleRateIndex(int hz) {
    const auto it = std::find(kSampleRates.begin(), kSampleRates.end(), hz);
    return it == kSampleRates.end() ? -1 : static_cast<int>(it - kSampleRates.begin());
}

const std::array<float, kScalefactorCount>& scalefactors() {
    static const std::array<float, kScalefactorCount> table = [] {
        std::array<float, kScalefactorCount> t{};
        for (int i = 0; i < kScalefactorCount; ++i) {
            t[i] = static_cast<float>(std::exp2(1.0 - i / 3.0));
        }
        return t;
    }();
    return table;
}

int scalefactorIndex(float peak) {
    const auto& table = scalefactors();
    if (!(peak > table.back())) {
        return kScalefactorCount - 1;
    }
    if (peak >= table.front()) {
        return 0;
    }
    // The logarithm lands on the index or next to it; the table settles which.
    int index =
        std::clamp(static_cast<int>(3.0f * (1.0f - fastLog2(peak))), 0, kScalefactorCount - 1);
    while (index > 0 && table[index] < peak) {
        --index;
    }
    while (index + 1 < kScalefactorCount && table[index + 1] >= peak) {
        ++index;
    }
    return index;
}

namespace {

// The first half of the MPEG audio synthesis window in units of 2^-16; the
// second half mirrors it, negated except at multiples of 64.
constexpr std::array<std::int32_t, kWindowLength / 2 + 1> kSynthesisWindowHalf = {
    0,      -1,     -1,     -1,     -1,     -1,     -1,     -2,     -2,     -2,     -2,     -3,
    -3,     -4,     -4,     -5,     -5,     -6,     -7,     -7,     -8,     -9,     -10,    -11,
    -13,    -14,    -16,    -17,    -19,    -21,    -24,    -26,    -29,    -31,    -35,    -38,
    -41,    -45,    -49,    -53,    -58,    -63,    -68,    -73,    -79,    -85,    -91,    -97,
    -104,   -111,   -117,   -125,   -132,   -139,   -147,   -154,   -161,   -169,   -176,   -183,
    -190,   -196,   -202,   -208,   213,    218,    222,    225,    227,    228,    228,    227,
    224,    221,    215,    208,    200,    189,    177,    163,    146,    127,    106,    83,
    57,     29,     -2,     -36,    -72,    -111,   -153,   -197,   -244,   -294,   -347,   -401,
    -459,   -519,   -581,   -645,   -711,   -779,   -848,   -919,   -991,   -1064,  -1137,  -1210,
    -1283,  -1356,  -1428,  -1498,  -1567,  -1634,  -1698,  -1759,  -1817,  -1870,  -1919,  -1962,
    -2001,  -2032,  -2057,  -2075,  -2085,  -2087,  -2080,  -2063,  2037,   2000,   1952,   1893,
    1822,   1739,   1644,   1535,   1414,   1280,   1131,   970,    794,    605,    402,    185,
    -45,    -288,   -545,   -814,   -1095,  -1388,  -1692,  -2006,  -2330,  -2663,  -3004,  -3351,
    -3705,  -4063,  -4425,  -4788,  -5153,  -5517,  -5879,  -6237,  -6589,  -6935,  -7271,  -7597,
    -7910,  -8209,  -8491,  -8755,  -8998,  -9219,  -9416,  -9585,  -9727,  -9838,  -9916,  -9959,
    -9966,  -9935,  -9863,  -9750,  -9592,  -9389,  -9139,  -8840,  -8492,  -8092,  -7640,  -7134,
    6574,   5959,   5288,   4561,   3776,   2935,   2037,   1082,   70,     -998,   -2122,  -3300,
    -4533,  -5818,  -7154,  -8540,  -9975,  -11455, -12980, -14548, -16155, -17799, -19478, -21189,
    -22929, -24694, -26482, -28289, -30112, -31947, -33791, -35640, -37489, -39336, -41176, -43006,
    -44821, -46617, -48390, -50137, -51853, -53534, -55178, -56778, -58333, -59838, -61289, -62684,
    -64019, -65290, -66494, -67629, -68692, -69679, -70590, -71420, -72169, -72835, -73415, -73908,
    -74313, -74630, -74856, -74992, 75038};

constexpr double kSynthesisWindowUnit = 1.0 / 65536.0;
// The analysis window is the synthesis window scaled down by the number of subbands.
constexpr double kAnalysisScale = 1.0 / kSubbands;

} // namespace

const std::array<float, kWindowLength>& analysisWindow() {
    static const std::array<float, kWindowLength> table = [] {
        std::array<float, kWindowLength> t{};
        for (int i = 0; i < kWindowLength; ++i) {
            std::int32_t units = 0;
            if (i <= kWindowLength / 2) {
                units = kSynthesisWindowHalf[i];
            } else {
                const std::int32_t mirrored = kSynthesisWindowHalf[kWindowLength - i];
                units = i % 64 == 0 ? mirrored : -mirrored;
            }
            t[i] = static_cast<float>(units * kSynthesisWindowUnit * kAnalysisScale);
        }
        return t;
    }();
    return table;
}

} // namespace velmora::layer1
