#include "encoder/demux/damage_policy.h"
#include "encoder/filter/frame_rate.h"
#include "tests/support/row_name.h"

#include <gtest/gtest.h>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace velmora::encoder {
namespace {

using test::PrintTo;

constexpr int kSide = 16; // a coded picture the conversion passes through untouched

struct Picture {
    std::optional<double> time;
    double duration = 0; // 0: unknown
};

struct SlotCase {
    std::string name;
    AVRational source;
    AVRational output;
    double inputLength;
    std::vector<Picture> pictures;
    std::vector<int> shown; // which picture (by number) each output slot shows
    double end;             // seconds, as finish() returns them
    int damages;
};

// A picture that carries its number in its first luma sample.
av::Frame numbered(int number) {
    av::Frame frame = av::makeFrame();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = kSide;
    frame->height = kSide;
    if (av_frame_get_buffer(frame.get(), 0) < 0) {
        throw std::bad_alloc();
    }
    frame->data[0][0] = static_cast<std::uint8_t>(number);
    return frame;
}

class Slots : public testing::TestWithParam<SlotCase> {};

TEST_P(Slots, EachSlotShowsTheLatestPictureStartedByItsMiddle) {
    const SlotCase& c = GetParam();
    Plan plan;
    plan.width = kSide;
    plan.height = kSide;
    plan.crop = {0, 0, kSide, kSide};
    plan.picture = plan.crop;
    PictureConversion conversion(plan, kSide, kSide);
    DamagePolicy damage("in.avi", true, c.inputLength);
    std::vector<int> shown;
    FrameRateSlots slots(c.source, c.output, conversion, TimestampDamage::of(damage),
                         [&](av::Frame picture) {
                             ASSERT_EQ(picture->width, kSide);
                             shown.push_back(picture->data[0][0]);
                         });
    for (std::size_t i = 0; i < c.pictures.size(); ++i) {
        av::Frame picture = numbered(static_cast<int>(i));
        slots.accept(picture.get(), c.pictures[i].time, c.pictures[i].duration);
    }
    EXPECT_NEAR(slots.finish(), c.end, 1e-9);
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(damage.count(), c.damages);
}

constexpr AVRational kPal{25, 1};
constexpr AVRational kNtsc{30000, 1001};
constexpr double kHour = 3600;

INSTANTIATE_TEST_SUITE_P(
    FrameRateSlots, Slots,
    testing::Values(
        SlotCase{
            "SameRateOnePicturePerSlot", kPal, kPal, 1, {{0}, {0.04}, {0.08}}, {0, 1, 2}, 0.12, 0},
        SlotCase{"DoubleRateShowsEachPictureTwice",
                 kPal,
                 {50, 1},
                 1,
                 {{0}, {0.04}},
                 {0, 0, 1, 1},
                 0.08,
                 0},
        // 24 pictures into 29.97 slots: every fourth picture is shown twice.
        SlotCase{"FilmIntoNtscRepeats",
                 {24, 1},
                 kNtsc,
                 1,
                 {{0}, {1 / 24.0}, {2 / 24.0}, {3 / 24.0}},
                 {0, 1, 2, 2, 3},
                 5 * 1001 / 30000.0,
                 0},
        // 60 pictures into 24 slots: the later of each pair or three started by a slot's middle.
        SlotCase{"FasterSourceDrops",
                 {60, 1},
                 {24, 1},
                 1,
                 {{0}, {1 / 60.0}, {2 / 60.0}, {3 / 60.0}, {4 / 60.0}, {5 / 60.0}},
                 {1, 3, 5},
                 3 / 24.0,
                 0},
        SlotCase{"MissingTimesFollowTheSourceRate",
                 {50, 1},
                 {50, 1},
                 1,
                 {{std::nullopt}, {std::nullopt}, {std::nullopt}},
                 {0, 1, 2},
                 0.06,
                 0},
        SlotCase{"PauseRepeatsTheLastPicture",
                 kPal,
                 kPal,
                 1,
                 {{std::nullopt}, {std::nullopt}, {0.2}},
                 {0, 1, 1, 1, 1, 2},
                 0.24,
                 0},
        // The output starts at zero whatever the first timestamp: its slots show the first picture.
        SlotCase{"LateFirstPictureFillsTheStart",
                 kPal,
                 kPal,
                 1,
                 {{0.2}, {0.24}},
                 {0, 0, 0, 0, 0, 0, 1},
                 0.28,
                 0},
        SlotCase{"UnknownSourceRateTakesTheOutputRate",
                 {0, 1},
                 kPal,
                 1,
                 {{std::nullopt}, {std::nullopt}},
                 {0, 1},
                 0.08,
                 0},
        SlotCase{"LastPictureKeepsItsDuration", kPal, kPal, 1, {{0, 0.2}}, {0, 0, 0, 0, 0}, 0.2, 0},
        // Damage (-e): a leap hours past a one-second input is mended to the next picture's
        // place and counted; an absurd duration shrinks to one picture's.
        SlotCase{"DamagedLeapIsMendedAndCounted",
                 kPal,
                 kPal,
                 1,
                 {{0}, {kHour}, {0.08}},
                 {0, 1, 2},
                 0.12,
                 1},
        SlotCase{"AbsurdDurationIsOnePicture", kPal, kPal, 1, {{0, kHour}}, {0}, 0.04, 0}),
    test::RowName());

} // namespace
} // namespace velmora::encoder
