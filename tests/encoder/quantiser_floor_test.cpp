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
    int stuffing;          // bytes in each picture
    int bytes = kShare;    // of each P-picture; an I-picture has 1000
    double bQuantiser = 0; // where given, every second picture is a B-picture at this scale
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
            const char type = i == 0 ? 'I' : gop.bQuantiser > 0 && i % 2 == 0 ? 'B' : 'P';
            floor.picture(type, type == 'B' ? gop.bQuantiser : gop.quantiser,
                          i == 0 ? 1000 : gop.bytes, gop.stuffing);
        }
    }
    EXPECT_EQ(floor.picture('I', 2.0, 1000, 0), GetParam().after);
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
        FloorCase{"B-pictures held coarser than the references do not make it harder",
                  {{2.0, 300}, {1.2, 0, kShare, 2.4}},
                  kFinest},
        FloorCase{
            "easy but overspending at scale 1 withdraws it", {{2.0, 300}, {1.0, 0, 1200}}, kUsual},
        FloorCase{
            "overspending a little at scale 1 keeps it", {{2.0, 300}, {1.0, 0, 1150}}, kFinest},
        // 14 P-pictures overspend 14 x 160 = 2.24 shares, or 14 x 161 = 2.254 shares.
        FloorCase{"overspending just under two and a quarter shares keeps it",
                  {{2.0, 300}, {1.0, 0, 1160}},
                  kFinest},
        FloorCase{"overspending just past two and a quarter shares withdraws it",
                  {{2.0, 300}, {1.0, 0, 1161}},
                  kUsual},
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
        floor.picture(i == 0 ? 'I' : 'P', 2.0, 1000, 300);
    }
    EXPECT_EQ(floor.picture('I', 0.8, 20000, 0), kFinest);
    EXPECT_EQ(floor.picture('P', 1.0, 2000, 0), kFinest);
    EXPECT_EQ(floor.picture('B', 1.0, 2000, 0), kFinest);
    EXPECT_EQ(floor.picture('P', 1.0, 2000, 0), kUsual);
    EXPECT_EQ(floor.step(), kUsual);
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
