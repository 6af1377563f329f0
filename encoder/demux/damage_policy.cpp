#include "encoder/demux/damage_policy.h"

#include "encoder/errors.h"
#include "encoder/text_format.h"

#include <algorithm>

namespace velmora::encoder {
namespace {

constexpr double kMaxTimestampJump = 1.0; // seconds past the input's end a timestamp may leap
// Without a known length, a leap this far past the expected time is still damage.
constexpr double kMaxGapWithoutLength = 600.0;
// How many skipped damages are kept with where they are; the rest are only counted.
constexpr std::size_t kFirstSkippedKept = 3;

} // namespace

DamagePolicy::DamagePolicy(std::string inputPath, bool ignoreErrors, double inputLengthSeconds)
    : inputPath_(std::move(inputPath)), ignoreErrors_(ignoreErrors),
      inputLengthSeconds_(inputLengthSeconds) {}

void DamagePolicy::report(const Message& what) {
    const std::string where = clockText(std::max(0.0, position_), true);
    if (!ignoreErrors_) {
        fail(ExitCode::Input,
             format("輸入檔 {} 在 {} 附近有錯誤（{}）：加上 -e 可略過錯誤繼續轉換。", inputPath_,
                    where, what.chinese),
             format("the input {} has an error near {} ({}); add -e to skip errors.", inputPath_,
                    where, what.english));
    }
    ++count_;
    if (firstSkipped_.size() < kFirstSkippedKept) {
        firstSkipped_.push_back({format("{} 附近：{}", where, what.chinese),
                                 format("near {}: {}", where, what.english)});
    }
}

bool DamagePolicy::implausibleLeap(double time, double expected) const {
    if (inputLengthSeconds_ <= 0) {
        return time > expected + kMaxGapWithoutLength;
    }
    return time > expected + kMaxTimestampJump && time > inputLengthSeconds_ + kMaxTimestampJump;
}

} // namespace velmora::encoder
