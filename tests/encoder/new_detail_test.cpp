#include "encoder/encode/new_detail.h"
#include "tests/support/row_name.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace velmora::encoder {
namespace {

using test::PrintTo;

constexpr int kWidth = 96;
constexpr int kHeight = 32;
constexpr std::uint8_t kBlack = 16;
constexpr std::uint8_t kWhite = 235;

struct Picture {
    std::vector<std::uint8_t> samples = std::vector<std::uint8_t>(kWidth * kHeight, kBlack);

    void fill(int x0, int y0, int width, int height, const std::function<int(int, int)>& value) {
        for (int y = y0; y < y0 + height; ++y) {
            for (int x = x0; x < x0 + width; ++x) {
                samples[y * kWidth + x] = static_cast<std::uint8_t>(value(x, y));
            }
        }
    }
    // A white bar three samples wide: one sharp feature, nothing like it nearby.
    Picture& bar(int x) {
        fill(x, 0, 3, kHeight, [](int, int) { return kWhite; });
        return *this;
    }
    Picture& stripes(int x0, int width) {
        fill(x0, 8, width, 16, [](int x, int) { return x % 4 < 2 ? kWhite : kBlack; });
        return *this;
    }
    Picture& patch(int level) {
        fill(40, 8, 16, 16, [level](int, int) { return level; });
        return *this;
    }
    PlaneView view() const { return {samples.data(), kWidth, kWidth, kHeight}; }
};

QuantMatrix flat(std::uint16_t weight) {
    QuantMatrix matrix;
    matrix.fill(weight);
    return matrix;
}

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
        DetailCase{"a bar moves past the search", Picture().bar(10), Picture().bar(50), {}, true},
        DetailCase{"stripes appear where the inter matrix weighs twice", Picture(),
                   Picture().stripes(40, 24), flat(32), false}),
    test::RowName());

struct IntraCase {
    std::string name;
    Picture picture;
    std::optional<QuantMatrix> intraMatrix;
    bool clips;
};

class IntraClipping : public testing::TestWithParam<IntraCase> {};

TEST_P(IntraClipping, IsAnAcCoefficientPastTheLevels) {
    EXPECT_EQ(hasIntraClipping(GetParam().picture.view(), GetParam().intraMatrix),
              GetParam().clips);
}

INSTANTIATE_TEST_SUITE_P(
    Encoder, IntraClipping,
    testing::Values(
        IntraCase{"a flat picture", Picture().patch(235), flat(16), false},
        IntraCase{"sharp stripes, weighed flat", Picture().stripes(8, 32), flat(16), true},
        // MPEG-1's default weighs their frequency at 22.
        IntraCase{"sharp stripes, weighed by default", Picture().stripes(8, 32), {}, false}),
    test::RowName());

} // namespace
} // namespace velmora::encoder
