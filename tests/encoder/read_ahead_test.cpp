#include "encoder/read_ahead.h"
#include "tests/support/row_name.h"

#include <atomic>
#include <gtest/gtest.h>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmora::encoder {
namespace {

using test::PrintTo;

struct ReadAheadCase {
    std::string name;
    std::size_t capacity;
    int produced;                     // items the producer offers
    std::optional<int> throwsAfter;   // the producer fails after this many items
    std::optional<int> consumerTakes; // the consumer leaves after this many items
};

class Reading : public testing::TestWithParam<ReadAheadCase> {};

// Nothing here waits on a clock: a producer that is never woken or joined hangs the test, and
// ctest's timeout reports it.
TEST_P(Reading, ItemsArriveInOrderAndTheProducerAlwaysEnds) {
    const ReadAheadCase& c = GetParam();
    std::atomic<int> pushed{0};
    std::atomic<bool> refused{false};
    std::vector<int> taken;
    bool rethrown = false;
    {
        ReadAhead<int> reading(c.capacity, [&](const std::function<bool(int)>& push) {
            for (int i = 0; i < c.produced; ++i) {
                if (c.throwsAfter && i == *c.throwsAfter) {
                    throw std::runtime_error("unreadable packet");
                }
                if (!push(i)) {
                    refused = true;
                    return;
                }
                ++pushed;
            }
        });
        while (!c.consumerTakes || static_cast<int>(taken.size()) < *c.consumerTakes) {
            std::optional<int> item = reading.next();
            if (!item) {
                break;
            }
            taken.push_back(*item);
        }
        if (!c.consumerTakes) {
            try {
                reading.finish();
            } catch (const std::runtime_error& error) {
                EXPECT_STREQ(error.what(), "unreadable packet");
                rethrown = true;
            }
        }
    } // a consumer that left early stops and joins the producer here

    const int expected = c.consumerTakes ? *c.consumerTakes : c.throwsAfter.value_or(c.produced);
    ASSERT_EQ(static_cast<int>(taken.size()), expected);
    for (int i = 0; i < expected; ++i) {
        EXPECT_EQ(taken[i], i);
    }
    EXPECT_EQ(rethrown, c.throwsAfter.has_value() && !c.consumerTakes);
    if (c.consumerTakes) {
        // The producer, blocked on the full queue, was told the consumer had gone.
        EXPECT_TRUE(refused);
        EXPECT_LE(pushed.load(), *c.consumerTakes + static_cast<int>(c.capacity));
    }
}

INSTANTIATE_TEST_SUITE_P(
    ReadAhead, Reading,
    testing::Values(ReadAheadCase{"NothingToRead", 4, 0, std::nullopt, std::nullopt},
                    ReadAheadCase{"OneSlotQueue", 1, 200, std::nullopt, std::nullopt},
                    ReadAheadCase{"ProducerFarAhead", 64, 200, std::nullopt, std::nullopt},
                    ReadAheadCase{"ProducerFailsFirst", 4, 200, 0, std::nullopt},
                    ReadAheadCase{"ProducerFailsMidway", 4, 200, 50, std::nullopt},
                    ReadAheadCase{"ConsumerLeavesEarly", 4, 200, std::nullopt, 10},
                    ReadAheadCase{"ConsumerLeavesBeforeTheFirst", 1, 200, std::nullopt, 0}),
    test::RowName());

} // namespace
} // namespace velmora::encoder
