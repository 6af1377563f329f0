#include "encoder/encode/new_detail.h"
#include "tests/encoder/luma_picture.h"
#include "tests/support/row_name.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace velmora::encoder {
namespace {

using test::PrintTo;

using Picture = test::LumaPicture;

struct DetailCase {
    std::string name;
    Picture previous;
    Picture current;
    std::optional<QuantMatrix> interMatrix;
    bool unpredictable;
};

class NewDetail : public testing::TestWithParam<DetailCase> {};

TEST_P(NewDetail, IsWhatNoNearbyPartOfThePictureBeforePredictsWithinTheLevels) {
    const DetailCase& c = GetParam();
    EXPECT_EQ(hasUnpredictableDetail(c.previous.view(), c.current.view(), c.interMatrix),
              c.unpredictable);
}

INSTANTIATE_TEST_SUITE_P(
    Encoder, NewDetail,
    testing::Values(
        DetailCase{
            "the same picture", Picture().stripes(8, 32), Picture().stripes(8, 32), {}, false},
        DetailCase{
            "a patch brightens a little", Picture().patch(60), Picture().patch(100), {}, false},
        // Even with no detail: the residual's mean is a coefficient of the same limit.
        DetailCase{"a patch brightens a lot", Picture().patch(60), Picture().patch(150), {}, true},
        DetailCase{"sharp stripes appear", Picture(), Picture().stripes(40, 24), {}, true},
        DetailCase{
            "a bar moves within the search", Picture().bar(10), Picture().bar(22), {}, false},
        // Both bars start three samples into a block, where one sample off leaves a residual that
        // clips: only the search's own reach predicts them.
        DetailCase{"a bar moves as far as the search reaches, 16 samples",
                   Picture().bar(11),
                   Picture().bar(27),
                   {},
                   false},
        DetailCase{"a bar moves one sample past the search",
                   Picture().bar(10),
                   Picture().bar(27),
                   {},
                   true},
        DetailCase{"a bar moves past the search", Picture().bar(10), Picture().bar(50), {}, true},
        DetailCase{"stripes appear where the inter matrix weighs twice", Picture(),
                   Picture().stripes(40, 24), flatMatrix(32), false}),
    test::RowName());

} // namespace
} // namespace velmora::encoder
