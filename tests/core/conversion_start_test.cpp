#include "core/conversion_start.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

struct Box {
    std::string text;
    UINT type;
    friend bool operator==(const Box&, const Box&) = default;
};

class RecordingMessageBox final : public MessageBoxService {
public:
    int AfxMessageBox(const std::string& text, UINT type) override {
        boxes.push_back({text, type});
        return 1;
    }
    std::vector<Box> boxes;
};

class RecordingLauncher final : public ProgramLauncher {
public:
    explicit RecordingLauncher(UINT result = 33) : result_(result) {}
    UINT WinExec(const std::string& commandLine, UINT showMode) override {
        lines.push_back(commandLine);
        showModes.push_back(showMode);
        return result_;
    }
    std::vector<std::string> lines;
    std::vector<UINT> showModes;

private:
    UINT result_;
};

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
    EXPECT_EQ(box.boxes, (std::vector<Box>{{kLine, MB_OK}}));
    EXPECT_EQ(launcher.lines, std::vector<std::string>{kLine});
    EXPECT_EQ(launcher.showModes, std::vector<UINT>{SW_SHOW});
}

TEST(StartConversion, RefusalsLaunchNothing) {
    struct Case {
        std::int32_t kbits;
        std::string input;
        Flag videoCd;
        std::string_view message; // empty: the start goes ahead
    };
    const Case cases[] = {
        {80, "in.avi", 0, {}},
        {4000, "in.avi", 0, {}},
        {79, "in.avi", 0, kBitrateRangeMessage},
        {4001, "in.avi", 0, kBitrateRangeMessage},
        {-2147483647 - 1, "in.avi", 0, kBitrateRangeMessage},
        {2147483647, "in.avi", 0, kBitrateRangeMessage},
        // The bitrate is checked first, and also in video-CD mode.
        {50, "", 0, kBitrateRangeMessage},
        {50, "in.avi", 1, kBitrateRangeMessage},
        {1200, "", 0, kInputPathMissingMessage},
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
        ASSERT_EQ(box.boxes.size(), 1u) << c.kbits << " '" << c.input << "'";
        if (c.message.empty()) {
            EXPECT_EQ(box.boxes[0].type, MB_OK);
            EXPECT_EQ(launcher.lines, std::vector<std::string>{box.boxes[0].text});
        } else {
            EXPECT_EQ(box.boxes[0], (Box{std::string(c.message), MB_ICONEXCLAMATION}));
            EXPECT_TRUE(launcher.lines.empty());
        }
    }
    // A blank input path reaches the line as one (quoted) argument.
    RecordingMessageBox box;
    RecordingLauncher launcher;
    ConversionSettings blank = startable();
    blank.inputPath = " ";
    startConversion(blank, box, launcher);
    EXPECT_EQ(launcher.lines.at(0), "velmora1 -e -m 0 -s 1200 -y 20 -l 2 -a 128 \" \" out.mpg");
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
        RecordingLauncher launcher(c.value);
        EXPECT_EQ(launchEncoder(launcher, kLine), c.result) << c.value;

        RecordingMessageBox box;
        startConversion(startable(), box, launcher);
        std::vector<Box> expected{{kLine, MB_OK}};
        if (!c.message.empty()) {
            expected.push_back({c.message, MB_OK});
        }
        EXPECT_EQ(box.boxes, expected) << c.value;
    }
}

} // namespace
} // namespace velmora
