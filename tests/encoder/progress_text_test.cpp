/*
 * Checks the figures in the progress line and the clock text.
 */
#include "encoder/front_end/progress_text.h"
#include "encoder/text_format.h"

#include <gtest/gtest.h>
#include <string>

namespace velmora::encoder {
namespace {

TEST(ProgressText, LineAndSummary) {
    // 150 frames in 2 s are 75 fps, 2.50 times 30; the 150 left take 2 s.
    const std::string line = progressLine({150, 300, 2.0}, 30);
    EXPECT_NE(line.find("50%"), std::string::npos) << line;
    EXPECT_NE(line.find("150/300"), std::string::npos);
    EXPECT_NE(line.find("75.0 fps"), std::string::npos);
    EXPECT_NE(line.find("2.50×"), std::string::npos);
    EXPECT_NE(line.find("ETA 00:02"), std::string::npos);
    // 3600 + 2 * 60 + 5.
    EXPECT_EQ(clockText(3725), "1:02:05");
    EXPECT_EQ(clockText(-1), "--:--");
}

} // namespace
} // namespace velmora::encoder
