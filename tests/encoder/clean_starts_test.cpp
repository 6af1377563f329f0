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

// An encoder that starts GOPs where `intra` says (libavcodec's rhythm and its scene cuts) and
// wherever it is asked to; each row lists what CleanStarts asked for.
struct CleanStartCase {
    std::string name;
    std::set<std::int64_t> intra;
    std::vector<std::pair<std::int64_t, char>> asked; // picture, 'P' or 'I'
};

class CleanStartsAsk : public testing::TestWithParam<CleanStartCase> {};

TEST_P(CleanStartsAsk, AtTheGopStartsTheEncoderMakesAnyway) {
    const CleanStartCase& c = GetParam();
    CleanStarts starts(100, 45);
    std::vector<std::pair<std::int64_t, char>> asked;
    for (std::int64_t picture = 0; picture < 260; ++picture) {
        const AVPictureType type = starts.typeFor(picture);
        if (type != AV_PICTURE_TYPE_NONE) {
            asked.emplace_back(picture, type == AV_PICTURE_TYPE_I ? 'I' : 'P');
        }
        if (type == AV_PICTURE_TYPE_I || (c.intra.contains(picture) && type != AV_PICTURE_TYPE_P)) {
            starts.intraCoded(picture);
        }
    }
    EXPECT_EQ(asked, c.asked);
}

std::set<std::int64_t> every(std::int64_t first, std::int64_t period) { // and at 0
    std::set<std::int64_t> at{0};
    for (std::int64_t p = first; p < 300; p += period) {
        at.insert(p);
    }
    return at;
}

INSTANTIATE_TEST_SUITE_P(
    CleanStarts, CleanStartsAsk,
    testing::Values(
        CleanStartCase{
            "SteadyRhythm", every(16, 14), {{99, 'P'}, {100, 'I'}, {211, 'P'}, {212, 'I'}}},
        // A cut at 95 starts a new rhythm: the clean start waits until two GOPs have shown it.
        CleanStartCase{
            "RhythmBrokenByACut",
            {0, 16, 30, 44, 58, 72, 86, 95, 109, 123, 137, 151, 165, 179, 193, 207, 221, 235, 249},
            {{136, 'P'}, {137, 'I'}, {248, 'P'}, {249, 'I'}}},
        // No GOP starts to follow: forced once the slack is used up.
        CleanStartCase{"NoRhythm", {0}, {{144, 'P'}, {145, 'I'}}}),
    test::RowName());

TEST(CleanStarts, AskNothingWithoutAnInterval) {
    CleanStarts starts(0, 15);
    for (std::int64_t picture = 0; picture < 1000; ++picture) {
        ASSERT_EQ(starts.typeFor(picture), AV_PICTURE_TYPE_NONE);
    }
}

} // namespace
} // namespace velmora::encoder
