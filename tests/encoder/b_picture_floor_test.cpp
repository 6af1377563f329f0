#include "encoder/encode/b_picture_floor.h"
#include "encoder/encode/coding_order.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

namespace velmora::encoder {
namespace {

struct Coded {
    char type;
    std::int64_t displayed;
    int lambda;
    int nextLeast; // the floor for the picture coded after it
};

// The floor with the coding order it takes its B-pictures from, fed as the encoder feeds them:
// every picture up to the one coded has been sent.
class Floor {
public:
    int coded(const Coded& picture) {
        for (; sent_ <= picture.displayed; ++sent_) {
            order_.sent(sent_);
        }
        order_.coded(picture.displayed);
        floor_.coded(picture.type, picture.lambda);
        return floor_.leastLambda(order_.bPictureNext());
    }

private:
    CodingOrder order_;
    BPictureFloor floor_;
    std::int64_t sent_ = 0;
};

// Coding order of an open GOP with one B-picture, where a clean start made the picture before an
// I-picture a P-picture: after that I-picture a P-picture comes next, with no B-picture between.
TEST(BPictureFloor, HoldsTheBPicturesCodedAfterAReferenceAtItsMultiplier) {
    const std::vector<Coded> order{
        {'I', 0, 94, 0},    // the first picture: nothing shown before it
        {'P', 2, 240, 240}, // B 1 comes next
        {'B', 1, 300, 0},    {'P', 4, 260, 260},
        {'B', 3, 290, 0},    {'P', 5, 250, 0}, // the clean start's P-picture right after P 4
        {'I', 6, 190, 0},                      // right after P 5 too
        {'P', 8, 230, 230},  {'B', 7, 280, 0},
        {'I', 10, 180, 180}, // an open GOP's I-picture, then the B-picture before it
        {'B', 9, 250, 0},
    };
    Floor floor;
    for (const Coded& picture : order) {
        EXPECT_EQ(floor.coded(picture), picture.nextLeast)
            << picture.type << " shown as picture " << picture.displayed;
    }
}

TEST(BPictureFloor, LastsThroughEveryBPictureBetweenTwoReferences) {
    Floor floor;
    floor.coded({'I', 0, 100, 0});
    floor.coded({'P', 3, 250, 0});
    EXPECT_EQ(floor.coded({'B', 1, 300, 0}), 250);
    EXPECT_EQ(floor.coded({'B', 2, 300, 0}), 0);
}

} // namespace
} // namespace velmora::encoder
