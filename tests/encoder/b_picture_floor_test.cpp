#include "encoder/encode/b_picture_floor.h"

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
    BPictureFloor floor;
    for (const Coded& picture : order) {
        floor.coded(picture.type, picture.displayed, picture.lambda);
        EXPECT_EQ(floor.leastLambda(), picture.nextLeast)
            << picture.type << " shown as picture " << picture.displayed;
    }
}

TEST(BPictureFloor, LastsThroughEveryBPictureBetweenTwoReferences) {
    BPictureFloor floor;
    floor.coded('I', 0, 100);
    floor.coded('P', 3, 250);
    floor.coded('B', 1, 300);
    EXPECT_EQ(floor.leastLambda(), 250);
    floor.coded('B', 2, 300);
    EXPECT_EQ(floor.leastLambda(), 0);
}

} // namespace
} // namespace velmora::encoder
