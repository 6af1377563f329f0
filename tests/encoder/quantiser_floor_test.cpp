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
// and reads the floor at the next I-picture.
struct FloorCase {
    std::string name;
    std::vector<Gop> gops;
    int floorAfter;
};

class FinestScale : public testing::TestWithParam<FloorCase> {};

TEST_P(FinestScale, OnlyWhileAGopStuffs) {
    QuantiserFloor floor(kShare);
    for (const Gop& gop : GetParam().gops) {
        for (int i = 0; i < 15; ++i) {
            floor.picture(i == 0, gop.quantiser, i == 0 ? 1000 : gop.bytes, gop.stuffing);
        }
    }
    EXPECT_EQ(floor.picture(true, 2.0, 1000, 0), GetParam().floorAfter);
}

INSTANTIATE_TEST_SUITE_P(
    QuantiserFloor, FinestScale,
    testing::Values(
        FloorCase{"hard footage never stuffs", {{4.0, 0}, {2.0, 0}, {2.0, 5}}, 2},
        FloorCase{"a GOP that stuffed opens scale 1", {{2.0, 0}, {2.0, 50}}, 1},
        FloorCase{"stuffing just under the mark is not enough", {{2.0, 49}}, 2},
        FloorCase{"still stuffing at scale 1 keeps it", {{2.0, 300}, {1.0, 200}}, 1},
        FloorCase{"no stuffing but easy at scale 1 keeps it", {{2.0, 300}, {1.2, 0}}, 1},
        FloorCase{"no stuffing and harder withdraws it", {{2.0, 300}, {1.8, 0}}, 2},
        FloorCase{"harder but still stuffing keeps it", {{2.0, 300}, {1.8, 20}}, 1},
        FloorCase{"easy but overspending at scale 1 withdraws it", {{2.0, 300}, {1.0, 0, 1200}}, 2},
        FloorCase{"overspending a little at scale 1 keeps it", {{2.0, 300}, {1.0, 0, 1150}}, 1}),
    test::RowName());

// Pictures shown twice stuff at scale 2 and then, between the repeats, detailed pictures take
// three shares each at scale 1: the floor must go before the GOP's end drains the buffer. The
// I-picture's own size is the rate control's to give and does not count.
TEST(QuantiserFloor, WithdrawnWithinTheGopWhosePPicturesOverspend) {
    QuantiserFloor floor(kShare);
    for (int i = 0; i < 15; ++i) {
        floor.picture(i == 0, 2.0, 1000, 300);
    }
    EXPECT_EQ(floor.picture(true, 0.8, 20000, 0), 1);
    EXPECT_EQ(floor.picture(false, 1.0, 2000, 0), 1);
    EXPECT_EQ(floor.picture(false, 1.0, 2000, 0), 1);
    EXPECT_EQ(floor.picture(false, 1.0, 2000, 0), 2);
    EXPECT_EQ(floor.floor(), 2);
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
