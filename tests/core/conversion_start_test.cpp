#include "core/conversion_start.h"
#include "tests/support/fakes.h"
#include "tests/support/row_name.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

using test::PrintTo;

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

struct RefusalCase {
    const char* name;
    std::int32_t kbits;
    std::string input;
    Flag videoCd;
    std::string message; // empty: the start goes ahead
};

const RefusalCase kRefusals[] = {
    RefusalCase{"LowestRate", 80, "in.avi", 0, {}},
    RefusalCase{"HighestRate", 4000, "in.avi", 0, {}},
    RefusalCase{"BelowTheRange", 79, "in.avi", 0, kBitrateRange},
    RefusalCase{"AboveTheRange", 4001, "in.avi", 0, kBitrateRange},
    RefusalCase{"SmallestInteger", -2147483647 - 1, "in.avi", 0, kBitrateRange},
    RefusalCase{"LargestInteger", 2147483647, "in.avi", 0, kBitrateRange},
    // The bitrate is checked first, and also in video-CD mode.
    RefusalCase{"RateCheckedBeforeTheInput", 50, "", 0, kBitrateRange},
    RefusalCase{"RateCheckedInVideoCdMode", 50, "in.avi", 1, kBitrateRange},
    RefusalCase{"NoInput", 1200, "", 0, kInputPathMissing},
    RefusalCase{"BlankInputIsAPath", 1200, " ", 0, {}},
};

class Refusals : public testing::TestWithParam<RefusalCase> {};

TEST_P(Refusals, LaunchNothing) {
    const RefusalCase& c = GetParam();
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

INSTANTIATE_TEST_SUITE_P(StartConversion, Refusals, testing::ValuesIn(kRefusals), test::RowName());

TEST(StartConversion, BlankInputIsOneQuotedArgument) {
    // A blank input path reaches the line as one (quoted) argument.
    RecordingMessageBox box;
    RecordingLauncher launcher;
    ConversionSettings blank = startable();
    blank.inputPath = " ";
    startConversion(blank, box, launcher);
    EXPECT_EQ(launcher.launches.at(0).first,
              "velmora1 -e -m 0 -s 1200 -y 20 -l 2 -a 128 \" \" out.mpg");
}

// What WinExec's values mean, and what the user is told of each.
const std::string kNotFound = "這個可執行的編碼 \"velmora1.exe\" 並沒有建立。";
const std::string kBadFormat = "可執行的 \"velmora1.exe\" 格式已損壞!";
const std::string kFailed = "無法執行 \"velmora1.exe\"";

struct LaunchValue {
    const char* name;
    UINT value;
    LaunchResult result;
    std::string message;
};

const LaunchValue kLaunchValues[] = {
    LaunchValue{"Value0", 0, LaunchResult::Failed, kFailed},
    LaunchValue{"Value1", 1, LaunchResult::Failed, kFailed},
    LaunchValue{"Value2", 2, LaunchResult::NotFound, kNotFound},
    LaunchValue{"Value3", 3, LaunchResult::NotFound, kNotFound},
    LaunchValue{"Value4", 4, LaunchResult::Failed, kFailed},
    LaunchValue{"Value10", 10, LaunchResult::Failed, kFailed},
    LaunchValue{"Value11", 11, LaunchResult::BadFormat, kBadFormat},
    LaunchValue{"Value12", 12, LaunchResult::Failed, kFailed},
    LaunchValue{"Value31", 31, LaunchResult::Failed, kFailed},
    LaunchValue{"Value32", 32, LaunchResult::Started, ""},
    LaunchValue{"Value33", 33, LaunchResult::Started, ""},
    LaunchValue{"Largest", 0xFFFFFFFFu, LaunchResult::Started, ""},
};

class LauncherValues : public testing::TestWithParam<LaunchValue> {};

TEST_P(LauncherValues, AndTheirMessages) {
    const LaunchValue& c = GetParam();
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

INSTANTIATE_TEST_SUITE_P(StartConversion, LauncherValues, testing::ValuesIn(kLaunchValues),
                         test::RowName());

} // namespace
} // namespace velmora
