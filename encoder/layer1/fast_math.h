#pragma once

#include <bit>
#include <cstdint>

namespace velmora::layer1 {

inline constexpr float kSilenceDb = -200.0f;

// log2 of a positive normal number to about 3e-5.
inline float fastLog2(float x) {
    const auto bits = std::bit_cast<std::uint32_t>(x);
    const int exponent = static_cast<int>(bits >> 23) - 127;
    const float m = std::bit_cast<float>((bits & 0x007FFFFFU) | 0x3F800000U) - 1.0f;
    const float log2Mantissa =
        3.1681545e-05f +
        m * (1.4412708f +
             m * (-0.70571948f + m * (0.40874967f + m * (-0.187744f + m * 0.043434334f))));
    return static_cast<float>(exponent) + log2Mantissa;
}

// 10^(db / 10) to about 1e-5, without the library's exp: this runs for every masker and line.
inline float powerOfDb(float db) {
    constexpr float kLog2Of10Over10 = 0.33219281f;
    constexpr float kLowest = -126.0f;
    constexpr float kHighest = 126.0f;
    // Plain selects rather than std::clamp keep the loops that call this vectorisable.
    float t = db * kLog2Of10Over10;
    t = t > kLowest ? t : kLowest;
    t = t < kHighest ? t : kHighest;
    // Truncation of a positive number is its floor, and the shift keeps it positive.
    const int whole = static_cast<int>(t - kLowest + 2.0f) + static_cast<int>(kLowest) - 2;
    const float f = t - static_cast<float>(whole);
    const float p =
        1.0000052f + f * (0.69297457f + f * (0.24150804f + f * (0.05199022f + f * 0.01351146f)));
    return std::bit_cast<float>(static_cast<std::uint32_t>(whole + 127) << 23) * p;
}

// 10 log10(power) to about 1e-4 dB from the exponent bits and a polynomial on the mantissa.
inline float dbOfPower(float power) {
    if (!(power > 0.0f)) {
        return kSilenceDb;
    }
    constexpr float kPowerDbPerOctave = 3.0103f;
    return kPowerDbPerOctave * fastLog2(power);
}

} // namespace velmora::layer1
