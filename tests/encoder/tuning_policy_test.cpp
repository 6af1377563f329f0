#include "encoder/encode/tuning_policy.h"
#include "tests/support/row_name.h"

extern "C" {
#include <libavutil/avutil.h>
}

#include <gtest/gtest.h>
#include <string>

namespace velmora::encoder {
namespace {

using test::PrintTo;

constexpr float kIntraQuantFactor = -0.8F; // libavcodec's own
constexpr int kScaleTwo = 2 * FF_QP2LAMBDA;
constexpr int kScaleOne = FF_QP2LAMBDA;
constexpr int kHalfScaleOne = FF_QP2LAMBDA / 2;
// An I-picture offset that lifts 0.8 times the least multiplier to 190, just within scale 2.
constexpr float kIntraAtTwoOverOne = 190 + kIntraQuantFactor * kScaleOne;
constexpr float kIntraAtTwoOverHalf = 190 + kIntraQuantFactor * kHalfScaleOne;

constexpr auto kUsual = FloorStep::Usual;
constexpr auto kFinest = FloorStep::Finest;
constexpr auto kHalf = FloorStep::HalfLambda;

struct TuningCase {
    std::string name;
    TuningFacts facts;
    TuningAnswer answer;
};

class Arbitration : public testing::TestWithParam<TuningCase> {};

TEST_P(Arbitration, SettlesWhichMechanismSetsTheFloor) {
    const TuningAnswer answer = tuningFor(GetParam().facts, kIntraQuantFactor);
    EXPECT_EQ(answer.leastLambda, GetParam().answer.leastLambda);
    EXPECT_FLOAT_EQ(answer.intraOffset, GetParam().answer.intraOffset);
    EXPECT_EQ(answer.checkNewDetail, GetParam().answer.checkNewDetail);
    EXPECT_EQ(answer.checkIntraClipping, GetParam().answer.checkIntraClipping);
}

// Facts: floor step, intra guard holding, new detail waiting, the B-picture floor. Answer: least
// multiplier, I-picture offset, check for new detail, check for intra clipping.
INSTANTIATE_TEST_SUITE_P(
    Tuning, Arbitration,
    testing::Values(TuningCase{"the usual step is libavcodec's own, and nothing clips there",
                               {kUsual, false, false},
                               {kScaleTwo, 0, false, false}},
                    TuningCase{"the guard has nothing to hold at the usual step",
                               {kUsual, true, false},
                               {kScaleTwo, 0, false, false}},
                    TuningCase{"the floor's scale 1, watched for new detail and clipping",
                               {kFinest, false, false},
                               {kScaleOne, 0, true, true}},
                    TuningCase{"the floor's half multiplier, watched for new detail and clipping",
                               {kHalf, false, false},
                               {kHalfScaleOne, 0, true, true}},
                    TuningCase{"the guard keeps I-pictures at scale 2 over the floor's scale 1",
                               {kFinest, true, false},
                               {kScaleOne, kIntraAtTwoOverOne, true, true}},
                    TuningCase{"the guard keeps I-pictures at scale 2 over the half multiplier",
                               {kHalf, true, false},
                               {kHalfScaleOne, kIntraAtTwoOverHalf, true, true}},
                    TuningCase{
                        "new detail waiting wins over the floor, and is not looked for again",
                        {kFinest, false, true},
                        {kScaleTwo, 0, false, true}},
                    TuningCase{"new detail waiting wins over the guard too, which still watches",
                               {kHalf, true, true},
                               {kScaleTwo, 0, false, true}},
                    TuningCase{"a B-picture no finer than its reference above the floor's step",
                               {kFinest, false, false, 300},
                               {300, 0, true, true}},
                    TuningCase{"a B-picture's floor below the step's changes nothing",
                               {kUsual, false, false, 200},
                               {kScaleTwo, 0, false, false}}),
    test::RowName());

struct CodedCase {
    std::string name;
    std::int64_t coded;
    char type;
    bool codesIt;
};

class DetailCoded : public testing::TestWithParam<CodedCase> {};

TEST_P(DetailCoded, OnlyByAReferencePictureFromItOn) {
    constexpr std::int64_t kFrom = 10;
    EXPECT_EQ(codesNewDetail(kFrom, GetParam().coded, GetParam().type), GetParam().codesIt);
}

INSTANTIATE_TEST_SUITE_P(Tuning, DetailCoded,
                         testing::Values(CodedCase{"a P-picture before it", 9, 'P', false},
                                         CodedCase{"the picture itself as a B-picture", 10, 'B',
                                                   false},
                                         CodedCase{"a B-picture after it", 11, 'B', false},
                                         CodedCase{"the P-picture itself", 10, 'P', true},
                                         CodedCase{"an I-picture after it", 12, 'I', true}),
                         test::RowName());

} // namespace
} // namespace velmora::encoder
