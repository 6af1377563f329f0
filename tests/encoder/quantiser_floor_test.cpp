#include "encoder/encode/quantiser_floor.h"
#include "tests/support/row_name.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace velmora::encoder {
namespace {

using test::PrintTo;

constexpr int kShare = 1000; // bytes per picture at the rate

struct Gop {
    double quantiser;
    int stuffing;       // bytes in each picture
    int bytes = kShare; // of each P-picture; an I-picture has 1000
};

// Each row codes GOPs of 15 pictures at a scale, with so many bytes of stuffing in each picture,
// and reads the step at the next I-picture.
struct FloorCase {
    std::string name;
    std::vector<Gop> gops;
    FloorStep after;
    FloorStep finest = FloorStep::Finest;
};

class FloorSteps : public testing::TestWithParam<FloorCase> {};

TEST_P(FloorSteps, FinerOnlyWhileAGopStuffs) {
    QuantiserFloor floor(kShare, GetParam().finest);
    for (const Gop& gop : GetParam().gops) {
        for (int i = 0; i < 15; ++i) {
            floor.picture(i == 0, gop.quantiser, i == 0 ? 1000 : gop.bytes, gop.stuffing);
        }
    }
    EXPECT_EQ(floor.picture(true, 2.0, 1000, 0), GetParam().after);
}

constexpr auto kUsual = FloorStep::Usual;
constexpr auto kFinest = FloorStep::Finest;
constexpr auto kHalf = FloorStep::HalfLambda;

INSTANTIATE_TEST_SUITE_P(
    QuantiserFloor, FloorSteps,
    testing::Values(
        FloorCase{"hard footage never stuffs", {{4.0, 0}, {2.0, 0}, {2.0, 5}}, kUsual},
        FloorCase{"a GOP that stuffed opens scale 1", {{2.0, 0}, {2.0, 50}}, kFinest},
        FloorCase{"stuffing just under the mark is not enough", {{2.0, 49}}, kUsual},
        FloorCase{"still stuffing at scale 1 keeps it", {{2.0, 300}, {1.0, 200}}, kFinest},
        FloorCase{"no stuffing but easy at scale 1 keeps it", {{2.0, 300}, {1.2, 0}}, kFinest},
        FloorCase{"no stuffing and harder withdraws it", {{2.0, 300}, {1.8, 0}}, kUsual},
        FloorCase{"harder but still stuffing keeps it", {{2.0, 300}, {1.8, 20}}, kFinest},
        FloorCase{
            "easy but overspending at scale 1 withdraws it", {{2.0, 300}, {1.0, 0, 1200}}, kUsual},
        FloorCase{
            "overspending a little at scale 1 keeps it", {{2.0, 300}, {1.0, 0, 1150}}, kFinest},
        FloorCase{"with trellis a second stuffing GOP halves the multiplier",
                  {{2.0, 300}, {1.0, 200}},
                  kHalf,
                  kHalf},
        FloorCase{"with trellis one stuffing GOP opens scale 1 only", {{2.0, 300}}, kFinest, kHalf},
        FloorCase{"harder at half the multiplier goes back one step",
                  {{2.0, 300}, {1.0, 200}, {1.8, 0}},
                  kFinest,
                  kHalf},
        FloorCase{"overspending at half the multiplier goes back one step",
                  {{2.0, 300}, {1.0, 200}, {1.0, 0, 1200}},
                  kFinest,
                  kHalf}),
    test::RowName());

// Pictures shown twice stuff at scale 2 and then, between the repeats, detailed pictures take
// three shares each at scale 1: the floor must go before the GOP's end drains the buffer. The
// I-picture's own size is the rate control's to give and does not count.
TEST(QuantiserFloor, WithdrawnWithinTheGopWhosePPicturesOverspend) {
    QuantiserFloor floor(kShare, kFinest);
    for (int i = 0; i < 15; ++i) {
        floor.picture(i == 0, 2.0, 1000, 300);
    }
    EXPECT_EQ(floor.picture(true, 0.8, 20000, 0), kFinest);
    EXPECT_EQ(floor.picture(false, 1.0, 2000, 0), kFinest);
    EXPECT_EQ(floor.picture(false, 1.0, 2000, 0), kFinest);
    EXPECT_EQ(floor.picture(false, 1.0, 2000, 0), kUsual);
    EXPECT_EQ(floor.step(), kUsual);
}

// Each row codes GOPs of an I-picture, a B-picture and two P-pictures with the given errors, then
// so many GOPs of a clean I-picture at scale 2, and reads whether I-pictures keep scale 2.
struct GuardGop {
    double intraQuantiser;
    double intraError;
    double predictedError;
};

struct GuardCase {
    std::string name;
    GuardGop gop;
    int cleanGopsAfter;
    bool holding;
};

class IntraGuard : public testing::TestWithParam<GuardCase> {};

TEST_P(IntraGuard, HoldsScaleTwoAfterAClippedIPicture) {
    IntraScaleGuard guard;
    auto code = [&guard](const GuardGop& gop) {
        guard.picture('I', gop.intraQuantiser, gop.intraError);
        guard.picture('B', 1.1, 40.0); // B-pictures are no measure of the I-picture
        guard.picture('P', 1.0, gop.predictedError);
        guard.picture('P', 1.0, gop.predictedError);
    };
    code(GetParam().gop);
    for (int i = 0; i < GetParam().cleanGopsAfter; ++i) {
        code({1.6, 1.1, 1.0});
    }
    EXPECT_EQ(guard.holding(), GetParam().holding);
}

INSTANTIATE_TEST_SUITE_P(
    QuantiserFloor, IntraGuard,
    testing::Values(
        GuardCase{"a clean I-picture at scale 1", {0.8, 0.6, 0.55}, 0, false},
        GuardCase{"a clipped I-picture at scale 1", {0.8, 5.3, 0.66}, 0, true},
        GuardCase{"a poor I-picture at scale 2 is not clipping", {1.6, 5.3, 0.66}, 0, false},
        GuardCase{"twice the error is a flat picture's new page", {0.7, 0.98, 0.46}, 0, false},
        GuardCase{"held for seven more GOPs", {0.8, 5.3, 0.66}, 7, true},
        GuardCase{"then scale 1 is tried again", {0.8, 5.3, 0.66}, 8, false}),
    test::RowName());

TEST(QuantiserFloor, IntraGuardHoldsWhileThePicturesStillClip) {
    IntraScaleGuard guard;
    const auto gop = [&guard](double intraQuantiser, double intraError) {
        guard.picture('I', intraQuantiser, intraError);
        guard.picture('P', 1.0, 0.66);
        guard.picture('P', 1.0, 0.66);
    };
    guard.keepHolding(); // starts nothing
    gop(0.8, 0.6);
    EXPECT_FALSE(guard.holding());
    gop(0.8, 5.3);
    for (int i = 0; i < 20; ++i) {
        guard.keepHolding();
        gop(1.6, 1.1);
    }
    EXPECT_TRUE(guard.holding());
    gop(1.6, 1.1); // held still: the hold is renewed before it, not after
    EXPECT_FALSE(guard.holding());
}

TEST(QuantiserFloor, StuffingIsTheZeroBytesAtThePicturesEnd) {
    const unsigned char coded[] = {0x00, 0x00, 0x01, 0x00, 0x5A, 0x80};
    const unsigned char stuffed[] = {0x00, 0x00, 0x01, 0x00, 0x5A, 0x80, 0x00, 0x00, 0x00};
    const unsigned char empty[] = {0x00, 0x00};
    EXPECT_EQ(trailingStuffing(coded, sizeof coded), 0);
    EXPECT_EQ(trailingStuffing(stuffed, sizeof stuffed), 3);
    EXPECT_EQ(trailingStuffing(empty, sizeof empty), 2);
}

} // namespace
} // namespace velmora::encoder
