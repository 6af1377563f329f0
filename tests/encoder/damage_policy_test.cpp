#include "encoder/demux/damage_policy.h"
#include "encoder/errors.h"
#include "tests/support/row_name.h"

#include <gtest/gtest.h>
#include <string>

namespace velmora::encoder {
namespace {

using test::PrintTo;

struct LeapCase {
    std::string name;
    double inputLength; // seconds; 0 when the input does not say
    double time;
    double expected;
    bool leap;
};

class Leap : public testing::TestWithParam<LeapCase> {};

TEST_P(Leap, OnlyATimestampPastBothTheExpectedTimeAndTheInputIsDamage) {
    const LeapCase& c = GetParam();
    const DamagePolicy policy("in.avi", false, c.inputLength);
    EXPECT_EQ(policy.implausibleLeap(c.time, c.expected), c.leap);
}

// A second of slack on both sides; a pause inside the input is never damage.
INSTANTIATE_TEST_SUITE_P(
    DamagePolicy, Leap,
    testing::Values(LeapCase{"InOrder", 10, 2.04, 2, false},
                    LeapCase{"PauseInsideTheInput", 10, 9, 0.5, false},
                    LeapCase{"PastTheEndButNearTheExpectedTime", 10, 11.8, 11, false},
                    LeapCase{"JustWithinTheSlackPastTheEnd", 10, 10.9, 0, false},
                    LeapCase{"PastTheEndAndTheExpectedTime", 10, 11.5, 2, true},
                    LeapCase{"HoursPastAShortInput", 2, 3600, 1, true},
                    LeapCase{"UnknownLengthLongPause", 0, 500, 0, false},
                    LeapCase{"UnknownLengthElevenMinutes", 0, 660, 0, true},
                    LeapCase{"UnknownLengthCountsFromTheExpectedTime", 0, 900, 400, false}),
    test::RowName());

TEST(DamagePolicy, WithoutMinusEFirstDamageEndsTheRunSayingWhereAndHow) {
    DamagePolicy policy("clip.avi", false, 60);
    policy.notePosition(65.4);
    try {
        policy.report({"封包損壞", "damaged packet"});
        FAIL() << "damage without -e must end the run";
    } catch (const EncoderError& error) {
        EXPECT_EQ(error.code(), ExitCode::Input);
        EXPECT_EQ(
            error.chinese(),
            "輸入檔 clip.avi 在 01:05.4 附近有錯誤（封包損壞）：加上 -e 可略過錯誤繼續轉換。");
        EXPECT_EQ(error.english(),
                  "the input clip.avi has an error near 01:05.4 (damaged packet); add -e to skip "
                  "errors.");
    }
}

TEST(DamagePolicy, WithMinusEEveryDamageCountsAndTheFirstThreeAreToldWithTheirPlace) {
    DamagePolicy policy("clip.avi", true, 60);
    EXPECT_EQ(policy.count(), 0);
    // A position before the start (a negative timestamp) reads as the start.
    for (const double at : {-1.0, 2.0, 3.5, 4.0, 5.0}) {
        policy.notePosition(at);
        policy.report({"壞", "bad"});
    }
    EXPECT_EQ(policy.count(), 5);
    ASSERT_EQ(policy.firstSkipped().size(), 3U);
    EXPECT_EQ(policy.firstSkipped()[0].chinese, "00:00.0 附近：壞");
    EXPECT_EQ(policy.firstSkipped()[0].english, "near 00:00.0: bad");
    EXPECT_EQ(policy.firstSkipped()[2].english, "near 00:03.5: bad");
}

} // namespace
} // namespace velmora::encoder
