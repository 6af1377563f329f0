#pragma once

#include "encoder/message.h"

#include <functional>

namespace velmora::encoder {

// What a filter does with a timestamp it cannot trust: the run's -e policy, handed in by the
// conversion, so the filters know nothing of the reading side.
struct TimestampDamage {
    // Whether `time` leaps implausibly far past `expected`.
    std::function<bool(double time, double expected)> implausibleLeap;
    // Counts the damage under -e, or ends the run.
    std::function<void(const Message& what)> report;

    // The two answers of a policy that has them.
    template <typename Policy>
    static TimestampDamage of(Policy& policy) {
        return {[&policy](double time, double expected) {
                    return policy.implausibleLeap(time, expected);
                },
                [&policy](const Message& what) { policy.report(what); }};
    }
};

} // namespace velmora::encoder
