#include "encoder/front_end/session.h"
#include "tests/support/files.h"
#include "tests/support/test_video.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace velmora::encoder {
namespace {

using Answer = SessionFrontEnd::ReplaceAnswer;

// What a session told its front end, in order, and the answer it gets when it asks.
class RecordingFrontEnd : public SessionFrontEnd {
public:
    explicit RecordingFrontEnd(Answer answer) : answer_(answer) {}

    void showFiles(const std::string& input, const std::string& output) override {
        calls.push_back("files");
        files = {input, output};
    }
    void showText(const std::string& shown) override {
        calls.push_back("text");
        text = shown;
    }
    void showNotes(std::span<const Note>) override { calls.push_back("notes"); }
    Answer askReplace(std::span<const std::string> existing) override {
        calls.push_back("ask");
        asked.assign(existing.begin(), existing.end());
        return answer_;
    }
    void showStart(const Conversion&) override { calls.push_back("start"); }
    void showProgress(const Progress&) override { ++progressReports; }
    void showSummary(const Summary&) override { calls.push_back("summary"); }
    void showError(const EncoderError& error) override {
        calls.push_back("error " + std::to_string(static_cast<int>(error.code())));
        errorText = error.chinese();
    }
    void showDiscProgress(const disc::DiscProgress&) override { calls.push_back("disc progress"); }
    void showDiscResult(const disc::DiscResult&) override { calls.push_back("disc result"); }

    std::vector<std::string> calls;
    std::vector<std::string> files; // as last shown
    std::vector<std::string> asked;
    std::string text;
    std::string errorText;
    int progressReports = 0;

private:
    Answer answer_;
};

struct Case {
    const char* name;
    std::vector<std::string> options;
    bool paths; // the input and the output follow the options
    bool outputExists;
    Answer answer;
    std::vector<std::string> calls;
    int exitCode;
    std::string text = {}; // what help and the version show
};

class SessionTest : public ::testing::TestWithParam<Case> {
protected:
    static void SetUpTestSuite() {
        folder_.emplace("velmora-session");
        ASSERT_EQ(test::makeTestVideo(input(), {.seconds = "0.5", .toneRate = 44100}).exitCode, 0);
    }
    static void TearDownTestSuite() { folder_.reset(); }
    static std::filesystem::path input() { return folder_->path() / "in.avi"; }

    static std::optional<test::TempDir> folder_;
};
std::optional<test::TempDir> SessionTest::folder_;

TEST_P(SessionTest, AsksAndReports) {
    const Case& c = GetParam();
    const std::filesystem::path output = folder_->path() / (std::string(c.name) + ".mpg");
    std::filesystem::remove(output);
    if (c.outputExists) {
        std::ofstream(output) << "keep";
    }
    std::vector<std::string> args = c.options;
    if (c.paths) {
        args.push_back(input().string());
        args.push_back(output.string());
    }
    const std::vector<std::string_view> views(args.begin(), args.end());

    RecordingFrontEnd frontEnd(c.answer);
    Session session(frontEnd);
    std::optional<int> exitCode = session.prepare(views);
    if (!exitCode) {
        CancelToken cancel;
        exitCode = session.run(cancel);
    }

    EXPECT_EQ(*exitCode, c.exitCode) << frontEnd.errorText;
    EXPECT_EQ(frontEnd.calls, c.calls);
    EXPECT_EQ(frontEnd.text, c.text);
    if (c.paths) {
        EXPECT_EQ(frontEnd.files, (std::vector{input().string(), output.string()}));
    }
    const auto said = [&](const char* call) {
        return std::ranges::find(c.calls, call) != c.calls.end();
    };
    if (said("ask")) {
        EXPECT_EQ(frontEnd.asked, std::vector{output.string()});
    }
    EXPECT_EQ(frontEnd.progressReports > 0, said("summary"));
    // Only a run that got as far as its summary wrote, and an existing output is otherwise kept.
    EXPECT_EQ(std::filesystem::exists(output), c.outputExists || said("summary"));
    if (c.outputExists) {
        EXPECT_EQ(test::readFile(output) == "keep", !said("summary"));
    }
}

// The row's name, where ctest and GoogleTest show a parameter.
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

const Case kCases[] = {
    {"help", {"--help"}, false, false, Answer::Keep, {"text"}, 0, usageText()},
    {"version",
     {"--version"},
     false,
     false,
     Answer::Keep,
     {"text"},
     0,
     std::string("velmora1 ") + VELMORA_VERSION + "\n"},
    // A bad line still names its files, and is refused before the input is opened.
    {"bad_option", {"-m", "9"}, true, false, Answer::Keep, {"files", "error 1"}, 1},
    {"new_output",
     {},
     true,
     false,
     Answer::Keep,
     {"files", "files", "notes", "start", "summary"},
     0},
    {"existing_replaced",
     {},
     true,
     true,
     Answer::Replace,
     {"files", "files", "notes", "ask", "start", "summary"},
     0},
    {"existing_kept",
     {},
     true,
     true,
     Answer::Keep,
     {"files", "files", "notes", "ask", "error 5"},
     5},
    {"existing_and_no_one_to_ask",
     {},
     true,
     true,
     Answer::NoOneToAsk,
     {"files", "files", "notes", "ask", "error 3"},
     3},
    {"existing_with_overwrite",
     {"--overwrite"},
     true,
     true,
     Answer::Keep,
     {"files", "files", "notes", "start", "summary"},
     0},
};

INSTANTIATE_TEST_SUITE_P(Rows, SessionTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The window asks about existing images before it makes them; one that appears after the question
// was never covered by it and is kept.
class SessionDisc : public SessionTest {};

TEST_F(SessionDisc, AnImageThatAppearsAfterTheQuestionIsKept) {
    const std::filesystem::path output = folder_->path() / "late.mpg";
    const std::filesystem::path bin = folder_->path() / "late.bin";
    std::filesystem::remove(output);
    std::filesystem::remove(bin);
    const std::vector<std::string> args{"-v", "-m", "0", input().string(), output.string()};
    const std::vector<std::string_view> views(args.begin(), args.end());
    RecordingFrontEnd frontEnd(Answer::Keep);
    Session session(frontEnd);
    ASSERT_FALSE(session.prepare(views));
    CancelToken cancel;
    ASSERT_EQ(session.run(cancel), 0) << frontEnd.errorText;
    ASSERT_TRUE(session.madeVideoCd());

    ASSERT_FALSE(session.prepareDisc()) << frontEnd.errorText;
    std::ofstream(bin) << "keep";
    EXPECT_EQ(session.makeDisc(80, cancel), static_cast<int>(ExitCode::Output));
    EXPECT_TRUE(test::readFile(bin) == "keep") << "the planted image was replaced";
    EXPECT_EQ(std::ranges::count(frontEnd.calls, "ask"), 0);
}

} // namespace
} // namespace velmora::encoder
