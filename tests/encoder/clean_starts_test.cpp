#include "encoder/encode/clean_starts.h"
#include "tests/support/row_name.h"

#include <gtest/gtest.h>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace velmora::encoder {
namespace {

using test::PrintTo;

// An encoder with GOPs of 15 and one B-picture that starts a GOP every `period` pictures after
// its last I-picture (14 where its count reaches 15 on a B-picture's place, 15 where on a
// reference picture's), at its scene cuts, and wherever it is asked to; each row lists what
// CleanStarts asked for.
struct CleanStartCase {
    std::string name;
    std::int64_t period; // 0: no rhythm
    std::set<std::int64_t> cuts;
    std::vector<std::pair<std::int64_t, char>> asked; // picture, 'P' or 'I'
};

class CleanStartsAsk : public testing::TestWithParam<CleanStartCase> {};

TEST_P(CleanStartsAsk, AtTheGopStartsTheEncoderMakesAnyway) {
    const CleanStartCase& c = GetParam();
    CleanStarts starts(100, 15, 1);
    std::vector<std::pair<std::int64_t, char>> asked;
    std::int64_t lastIntra = 0;
    for (std::int64_t picture = 0; picture < 260; ++picture) {
        const AVPictureType type = starts.typeFor(picture);
        if (type != AV_PICTURE_TYPE_NONE) {
            asked.emplace_back(picture, type == AV_PICTURE_TYPE_I ? 'I' : 'P');
        }
        const bool due = picture == 0 || (c.period > 0 && picture - lastIntra == c.period) ||
                         c.cuts.contains(picture);
        if (type == AV_PICTURE_TYPE_I || (due && type != AV_PICTURE_TYPE_P)) {
            starts.intraCoded(picture);
            lastIntra = picture;
        }
    }
    EXPECT_EQ(asked, c.asked);
}

INSTANTIATE_TEST_SUITE_P(
    CleanStarts, CleanStartsAsk,
    testing::Values(
        CleanStartCase{"SteadyRhythm", 14, {}, {{111, 'P'}, {112, 'I'}, {223, 'P'}, {224, 'I'}}},
        // The count is due on the picture before the GOP's I-picture: asked for as a P-picture
        // there, it would become an I-picture and the one asked for a second; the GOP starts a
        // picture early instead, right after the P-picture before.
        CleanStartCase{
            "CountDueBeforeTheGop", 15, {}, {{103, 'P'}, {104, 'I'}, {207, 'P'}, {208, 'I'}}},
        // A cut at 95 starts a new rhythm: the clean start waits until two GOPs have shown it.
        CleanStartCase{
            "RhythmBrokenByACut", 14, {95}, {{136, 'P'}, {137, 'I'}, {248, 'P'}, {249, 'I'}}},
        // No GOP starts to follow: forced once three GOPs more have passed.
        CleanStartCase{"NoRhythm", 0, {}, {{144, 'P'}, {145, 'I'}}}),
    test::RowName());

TEST(CleanStarts, AskNothingWithoutAnInterval) {
    CleanStarts starts(0, 15, 1);
    for (std::int64_t picture = 0; picture < 1000; ++picture) {
        ASSERT_EQ(starts.typeFor(picture), AV_PICTURE_TYPE_NONE);
    }
}

} // namespace
} // namespace velmora::encoder
