#include "encoder/encode/intra_guard.h"
#include "tests/encoder/luma_picture.h"
#include "tests/support/row_name.h"

#include <gtest/gtest.h>
#include <string>

namespace velmora::encoder {
namespace {

using test::PrintTo;
using Picture = test::LumaPicture;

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

class Hold : public testing::TestWithParam<GuardCase> {};

TEST_P(Hold, HoldsScaleTwoAfterAClippedIPicture) {
    IntraScaleGuard guard;
    auto code = [&guard](const GuardGop& gop) {
        guard.picture('I', gop.intraQuantiser, gop.intraError);
        guard.picture('B', 1.1, 40.0); // B-pictures are no measure of the I-picture
        guard.picture('P', 1.0, gop.predictedError);
        guard.picture('P', 1.0, gop.predictedError);
    };
    // The row's own GOP goes first, as the clean ones after it are there to run the hold down.
    code(GetParam().gop);
    for (int i = 0; i < GetParam().cleanGopsAfter; ++i) {
        // An error of 1.1 against 1.0 starts no hold of its own, so seven of these GOPs leave the
        // hold on and the eighth ends it.
        code({1.6, 1.1, 1.0});
    }
    EXPECT_EQ(guard.holding(), GetParam().holding);
}

INSTANTIATE_TEST_SUITE_P(
    IntraGuard, Hold,
    testing::Values(
        GuardCase{"a clean I-picture at scale 1", {0.8, 0.6, 0.55}, 0, false},
        GuardCase{"a clipped I-picture at scale 1", {0.8, 5.3, 0.66}, 0, true},
        GuardCase{"a poor I-picture at scale 2 is not clipping", {1.6, 5.3, 0.66}, 0, false},
        GuardCase{"twice the error is a flat picture's new page", {0.7, 0.98, 0.46}, 0, false},
        GuardCase{"just under three times the error is not clipping", {0.8, 2.99, 1.0}, 0, false},
        GuardCase{"just over three times the error is clipping", {0.8, 3.01, 1.0}, 0, true},
        GuardCase{"held for seven more GOPs", {0.8, 5.3, 0.66}, 7, true},
        GuardCase{"then scale 1 is tried again", {0.8, 5.3, 0.66}, 8, false}),
    test::RowName());

TEST(IntraGuard, HoldsWhileThePicturesStillClip) {
    IntraScaleGuard guard;
    const auto gop = [&guard](double intraQuantiser, double intraError) {
        guard.picture('I', intraQuantiser, intraError);
        guard.picture('P', 1.0, 0.66);
        guard.picture('P', 1.0, 0.66);
    };
    gop(0.8, 0.6);
    EXPECT_FALSE(guard.holding());
    gop(0.8, 5.3);
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(guard.clippingThatMatters(i + 1), 0.0) << "while holding, every picture";
        guard.sent(0.01); // little, but clipping all the same
        gop(1.6, 1.1);
    }
    EXPECT_TRUE(guard.holding());
    guard.sent(0); // a clean picture renews nothing
    gop(1.6, 1.1); // held still: the hold is renewed before it, not after
    EXPECT_FALSE(guard.holding());
}

// A picture about to be sent starts the hold only where its clipping would cost more than the
// last P-picture's whole error, what scale 1 is worth.
struct SentCase {
    std::string name;
    double lastPredictedError; // negative: no P-picture coded yet
    double clippingError;
    bool holding;
};

class HoldAhead : public testing::TestWithParam<SentCase> {};

TEST_P(HoldAhead, StartsBeforeAnyIPictureClipped) {
    IntraScaleGuard guard;
    guard.picture('I', 0.8, 0.6);
    if (GetParam().lastPredictedError >= 0) {
        guard.picture('P', 1.0, GetParam().lastPredictedError);
    }
    if (guard.clippingThatMatters(0)) {
        guard.sent(GetParam().clippingError);
    }
    EXPECT_EQ(guard.holding(), GetParam().holding);
    if (guard.holding()) {
        guard.picture('I', 1.6, 1.1);
        EXPECT_TRUE(guard.holding()) << "the next I-picture but one is held too";
        guard.picture('I', 1.6, 1.1);
        EXPECT_FALSE(guard.holding());
    }
}

INSTANTIATE_TEST_SUITE_P(
    IntraGuard, HoldAhead,
    testing::Values(SentCase{"no clipping", 0.7, 0, false},
                    SentCase{"a screen's few sharp blocks cost less than scale 1 gains", 0.7, 0.5,
                             false},
                    SentCase{"a letterbox edge's clipping costs more", 0.7, 5.0, true},
                    SentCase{"nothing to weigh it against before a P-picture", -1, 5.0, false}),
    test::RowName());

TEST(IntraGuard, LooksAheadAtOnePictureInSoMany) {
    IntraScaleGuard guard;
    guard.picture('I', 0.8, 0.6);
    guard.picture('P', 1.0, 0.7);
    for (std::int64_t sent = 0; sent < 2 * IntraScaleGuard::kLookAheadEvery; ++sent) {
        EXPECT_EQ(guard.clippingThatMatters(sent).has_value(),
                  sent % IntraScaleGuard::kLookAheadEvery == 0)
            << "picture " << sent;
    }
}

struct IntraCase {
    std::string name;
    Picture picture;
    // Empty selects the default weights.
    std::optional<QuantMatrix> intraMatrix;
    bool clips;
};

class IntraClipping : public testing::TestWithParam<IntraCase> {};

TEST_P(IntraClipping, IsTheErrorOfTheAcCoefficientsPastTheLevels) {
    const double error = intraClippingError(GetParam().picture.view(), GetParam().intraMatrix, 1e9);
    EXPECT_EQ(error > 0, GetParam().clips) << error;
}

// The flat patch covers whole 8x8 blocks, samples 40 to 55 across and 8 to 23 down, so no block
// has an edge inside it.
INSTANTIATE_TEST_SUITE_P(
    IntraGuard, IntraClipping,
    testing::Values(
        IntraCase{"a flat picture", Picture().patch(235), flatMatrix(kFlatWeight), false},
        IntraCase{"sharp stripes, weighed flat", Picture().stripes(8, 32), flatMatrix(kFlatWeight),
                  true},
        // MPEG-1's default weighs their frequency at 22.
        IntraCase{"sharp stripes, weighed by default", Picture().stripes(8, 32), {}, false}),
    test::RowName());

TEST(IntraGuard, ClippingErrorGrowsWithWhatClipsAndStopsPastEnough) {
    const auto flat = flatMatrix(kFlatWeight);
    const double narrow = intraClippingError(Picture().stripes(8, 8).view(), flat, 1e9);
    const double wide = intraClippingError(Picture().stripes(8, 32).view(), flat, 1e9);
    EXPECT_GT(narrow, 0);
    EXPECT_NEAR(wide, 4 * narrow, 1e-3 * wide) << "each clipped block adds its own error";
    // The first block clipped is already past a quarter of two blocks' error.
    const double stopped = intraClippingError(Picture().stripes(8, 32).view(), flat, narrow / 4);
    EXPECT_NEAR(stopped, narrow / 2, 1e-3 * narrow);
}

} // namespace
} // namespace velmora::encoder
