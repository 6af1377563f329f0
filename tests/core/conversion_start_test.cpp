#include "core/conversion_start.h"
#include "tests/support/fakes.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

using test::RecordingLauncher;
using test::RecordingMessageBox;
// One recorded call: the text or command line, and the box type or show mode.
using Recorded = std::pair<std::string, UINT>;

// The start sequence's own messages, as the user reads them.
const std::string kBitrateRange = "位元率限制範圍為 80 - 4000.";
const std::string kInputPathMissing = "您必須先指定要輸入的 AVI 檔案名稱。";

ConversionSettings startable() {
    ConversionSettings s;
    s.inputPath = "in.avi";
    s.outputPath = "out.mpg";
    return s;
}

const std::string kLine = "velmora1 -e -m 0 -s 1200 -y 20 -l 2 -a 128 in.avi out.mpg";

TEST(StartConversion, LaunchesAfterThePreview) {
    RecordingMessageBox box;
    RecordingLauncher launcher;
    startConversion(startable(), box, launcher);
    EXPECT_EQ(box.shown, (std::vector<Recorded>{{kLine, MB_OK}}));
    EXPECT_EQ(launcher.launches, (std::vector<Recorded>{{kLine, SW_SHOW}}));
}

TEST(StartConversion, RefusalsLaunchNothing) {
    struct Case {
        std::int32_t kbits;
        std::string input;
        Flag videoCd;
        std::string message; // empty: the start goes ahead
    };
    const Case cases[] = {
        {80, "in.avi", 0, {}},
        {4000, "in.avi", 0, {}},
        {79, "in.avi", 0, kBitrateRange},
        {4001, "in.avi", 0, kBitrateRange},
        {-2147483647 - 1, "in.avi", 0, kBitrateRange},
        {2147483647, "in.avi", 0, kBitrateRange},
        // The bitrate is checked first, and also in video-CD mode.
        {50, "", 0, kBitrateRange},
        {50, "in.avi", 1, kBitrateRange},
        {1200, "", 0, kInputPathMissing},
        {1200, " ", 0, {}},
    };
    for (const auto& c : cases) {
        ConversionSettings s = startable();
        s.systemKbits = c.kbits;
        s.inputPath = c.input;
        s.videoCdMode = c.videoCd;
        const ConversionSettings before = s;
        RecordingMessageBox box;
        RecordingLauncher launcher;
        startConversion(s, box, launcher);
        EXPECT_EQ(s, before);
        ASSERT_EQ(box.shown.size(), 1u) << c.kbits << " '" << c.input << "'";
        if (c.message.empty()) {
            EXPECT_EQ(box.shown[0].second, MB_OK);
            EXPECT_EQ(launcher.launches, (std::vector<Recorded>{{box.shown[0].first, SW_SHOW}}));
        } else {
            EXPECT_EQ(box.shown[0], (Recorded{c.message, MB_ICONEXCLAMATION}));
            EXPECT_TRUE(launcher.launches.empty());
        }
    }
    // A blank input path reaches the line as one (quoted) argument.
    RecordingMessageBox box;
    RecordingLauncher launcher;
    ConversionSettings blank = startable();
    blank.inputPath = " ";
    startConversion(blank, box, launcher);
    EXPECT_EQ(launcher.launches.at(0).first,
              "velmora1 -e -m 0 -s 1200 -y 20 -l 2 -a 128 \" \" out.mpg");
}

TEST(StartConversion, LauncherValuesAndTheirMessages) {
    const std::string notFound = "這個可執行的編碼 \"velmora1.exe\" 並沒有建立。";
    const std::string badFormat = "可執行的 \"velmora1.exe\" 格式已損壞!";
    const std::string failed = "無法執行 \"velmora1.exe\"";
    struct Case {
        UINT value;
        LaunchResult result;
        std::string message;
    };
    const Case cases[] = {
        {0, LaunchResult::Failed, failed},        {1, LaunchResult::Failed, failed},
        {2, LaunchResult::NotFound, notFound},    {3, LaunchResult::NotFound, notFound},
        {4, LaunchResult::Failed, failed},        {10, LaunchResult::Failed, failed},
        {11, LaunchResult::BadFormat, badFormat}, {12, LaunchResult::Failed, failed},
        {31, LaunchResult::Failed, failed},       {32, LaunchResult::Started, ""},
        {33, LaunchResult::Started, ""},          {0xFFFFFFFFu, LaunchResult::Started, ""},
    };
    for (const auto& c : cases) {
        RecordingLauncher launcher;
        launcher.result = c.value;
        EXPECT_EQ(launchEncoder(launcher, kLine), c.result) << c.value;

        RecordingMessageBox box;
        startConversion(startable(), box, launcher);
        std::vector<Recorded> expected{{kLine, MB_OK}};
        if (!c.message.empty()) {
            expected.push_back({c.message, MB_OK});
        }
        EXPECT_EQ(box.shown, expected) << c.value;
    }
}

} // namespace
} // namespace velmora
