/*
 * Drives whole encoder sessions through a front end that records what it is told, then compares
 * the recorded calls, the exit code and the files on disk with a table row. Each test prepares a
 * session first and runs it only when preparation gave no exit code. Three tables cover plain
 * conversions, film plus disc images in one run, and images made from a finished film. The rows of
 * a table share one folder and source clip, and each names its outputs after itself, so rows do
 * not disturb one another.
 */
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

    // Keeps just the latest pair, while the call list keeps count: most rows expect "files" twice,
    // the bad option row once.
    void showFiles(const std::string& input, const std::string& output) override {
        calls.push_back("files");
        files = {input, output};
    }
    void showText(const std::string& shown) override {
        calls.push_back("text");
        text = shown;
    }
    void showNotes(std::span<const Note>) override { calls.push_back("notes"); }
    // Copies the paths out of the span so that the test can read them after the call. A second
    // question would overwrite them, but would still show as another "ask" in the call list.
    Answer askReplace(std::span<const std::string> existing) override {
        calls.push_back("ask");
        asked.assign(existing.begin(), existing.end());
        return answer_;
    }
    void showStart(const Conversion&) override { calls.push_back("start"); }
    // Counted instead of listed, because the tests care whether reports came and not how many. In
    // the list they would make the exact comparison of calls depend on the encoder's pace.
    void showProgress(const Progress&) override { ++progressReports; }
    void showDiscProgress(const disc::DiscProgress&) override { ++discProgressReports; }
    // Folds step and outcome into one word for the tables: a finished conversion is "summary", or
    // "summary, more" when another step follows, and a finished disc step is "images". Every other
    // outcome, cancelling included, becomes an error with its exit code, such as "disc error 5".
    void showEnd(const StepEnd& end) override {
        const bool conversion = end.step == StepEnd::Step::Conversion;
        if (end.outcome == StepEnd::Outcome::Done) {
            calls.push_back(conversion ? (end.more ? "summary, more" : "summary") : "images");
            // Cancelling inside the callback sets the token after the film is reported done and
            // before the session regains control, so the cancel falls between the two steps
            // without any timing.
            if (conversion && cancelAtSummary != nullptr) {
                cancelAtSummary->cancel();
            }
        } else {
            calls.push_back((conversion ? "error " : "disc error ") + std::to_string(end.exitCode));
            // Shown when an expectation fails, to explain an unexpected exit code. An error must
            // carry at least one line, or at() throws.
            errorText = end.lines.at(0).chinese;
        }
    }

    std::vector<std::string> calls;
    std::vector<std::string> files; // as last shown
    std::vector<std::string> asked;
    std::string text;
    std::string errorText;
    int progressReports = 0;
    int discProgressReports = 0;
    CancelToken* cancelAtSummary = nullptr; // the user cancels once the film is done

private:
    Answer answer_;
};

// Prepares a session on `args` and, unless that already ended it, runs it, as velmora1 does.
int runSession(RecordingFrontEnd& frontEnd, const std::vector<std::string>& args) {
    // The views point into the strings of `args`, which the caller keeps alive until the run is
    // over.
    const std::vector<std::string_view> views(args.begin(), args.end());
    Session session(frontEnd);
    const std::optional<int> exitCode = session.prepare(views);
    CancelToken cancel;
    // Tests whether a code is present, not its value: a session that ended in prepare with 0 must
    // not be run.
    return exitCode ? *exitCode : session.run(cancel);
}

// One row of the plain table. The name is also the output's file name and the suffix of the test's
// name, so it must be unique and hold only letters, digits and underscores.
struct Case {
    const char* name;
    std::vector<std::string> options;
    bool paths; // the input and the output follow the options
    bool outputExists;
    // Matters only if the session asks. The overwrite row answers Keep yet expects a summary, so a
    // needless question would make it fail.
    Answer answer;
    std::vector<std::string> calls;
    int exitCode;
    // Last and with a default, so rows that show no text can leave it out; for those the test then
    // expects the recorded text to be empty.
    std::string text = {}; // what help and the version show
};

// A table's rows share one folder with a short source made once for the whole table.
template <typename Row>
class SessionRows : public ::testing::TestWithParam<Row> {
protected:
    // GoogleTest calls this once before the suite's first row. If the clip cannot be made, the
    // assertion reports it here.
    static void SetUpTestSuite() {
        folder_.emplace("velmora-session");
        ASSERT_EQ(test::makeTestVideo(input(), {.seconds = "0.5", .toneRate = 44100}).exitCode, 0);
    }
    static void TearDownTestSuite() { folder_.reset(); }
    // Dereferences the folder, so it may be called only between suite setup and teardown.
    static std::filesystem::path input() { return folder_->path() / "in.avi"; }

    // Being a static of a template, there is one per row type: the three suites each have a folder
    // of their own.
    static inline std::optional<test::TempDir> folder_;
};

class SessionTest : public SessionRows<Case> {};

TEST_P(SessionTest, AsksAndReports) {
    const Case& c = GetParam();
    const std::filesystem::path output = folder_->path() / (std::string(c.name) + ".mpg");
    std::filesystem::remove(output);
    if (c.outputExists) {
        // The unnamed stream closes at the semicolon, so the content is on disk before the session
        // looks for it.
        std::ofstream(output) << "keep";
    }
    std::vector<std::string> args = c.options;
    if (c.paths) {
        args.push_back(input().string());
        args.push_back(output.string());
    }

    RecordingFrontEnd frontEnd(c.answer);
    EXPECT_EQ(runSession(frontEnd, args), c.exitCode) << frontEnd.errorText;
    EXPECT_EQ(frontEnd.calls, c.calls);
    EXPECT_EQ(frontEnd.text, c.text);
    if (c.paths) {
        EXPECT_EQ(frontEnd.files, (std::vector{input().string(), output.string()}));
    }
    // Looks in the row's expected calls, not the recorded ones, and matches whole strings:
    // "summary, more" would not count as "summary".
    const auto said = [&](const char* call) {
        return std::ranges::find(c.calls, call) != c.calls.end();
    };
    if (said("ask")) {
        EXPECT_EQ(frontEnd.asked, std::vector{output.string()});
    }
    // Checked both ways: a converted film must have reported progress, and a refused or kept one
    // must not have.
    EXPECT_EQ(frontEnd.progressReports > 0, said("summary"));
    EXPECT_EQ(frontEnd.discProgressReports, 0);
    // Only a run that got as far as its summary wrote, and an existing output is otherwise kept.
    EXPECT_EQ(std::filesystem::exists(output), c.outputExists || said("summary"));
    // For existing_kept both sides are true, as the file still reads "keep" and no summary is
    // expected. For existing_replaced both are false.
    if (c.outputExists) {
        EXPECT_EQ(test::readFile(output) == "keep", !said("summary"));
    }
}

// The row's name, where ctest and GoogleTest show a parameter.
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

// Four rows start with an output already there and differ in answer or option: Replace converts,
// Keep ends with 5, no one to ask ends with 3, and --overwrite converts without an "ask".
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

// Names each test after its row instead of its index, as in
// Rows/SessionTest.AsksAndReports/new_output.
INSTANTIATE_TEST_SUITE_P(Rows, SessionTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A --disc run, as both front ends run it: one question before anything is written covers the
// film and the images there then; an image that appears after the question is never replaced.
struct DiscCase {
    const char* name;
    bool filmExists;
    // Only the .bin is put there beforehand, so a .cue found afterwards was made by the run.
    bool imageExists;
    std::vector<std::string> options; // besides -v --disc
    Answer answer;
    // The .bin is created between prepare and run, too late to be part of the question.
    bool imageAppearsAfterQuestion;
    bool cancelOnceTheFilmIsDone;
    std::vector<std::string> asked; // file endings
    std::vector<std::string> calls;
    int exitCode;
    // Expects a .cue and a .bin with new content; when false, no .cue and no .bin beyond what was
    // put there.
    bool imagesMade;
};

void PrintTo(const DiscCase& c, std::ostream* out) {
    *out << c.name;
}

class SessionDisc : public SessionRows<DiscCase> {};

TEST_P(SessionDisc, OneQuestionCoversWhatWasThere) {
    const DiscCase& c = GetParam();
    const std::filesystem::path film = folder_->path() / (std::string(c.name) + ".mpg");
    const std::filesystem::path bin = folder_->path() / (std::string(c.name) + ".bin");
    const std::filesystem::path cue = folder_->path() / (std::string(c.name) + ".cue");
    for (const auto& path : {film, bin, cue}) {
        std::filesystem::remove(path);
    }
    if (c.filmExists) {
        std::ofstream(film) << "old";
    }
    if (c.imageExists) {
        std::ofstream(bin) << "old";
    }
    std::vector<std::string> args{"-v", "--disc", "-m", "0"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(input().string());
    args.push_back(film.string());
    // Taken only once `args` is complete, since a growing vector may move its strings and leave
    // the views dangling.
    const std::vector<std::string_view> views(args.begin(), args.end());

    RecordingFrontEnd frontEnd(c.answer);
    // runSession is not used here: this test needs the token in the front end's hands, and a
    // moment between prepare and run to create a file.
    CancelToken cancel;
    if (c.cancelOnceTheFilmIsDone) {
        frontEnd.cancelAtSummary = &cancel;
    }
    Session session(frontEnd);
    std::optional<int> exitCode = session.prepare(views);
    if (c.imageAppearsAfterQuestion) {
        std::ofstream(bin) << "theirs";
    }
    if (!exitCode) {
        exitCode = session.run(cancel);
    }

    EXPECT_EQ(*exitCode, c.exitCode) << frontEnd.errorText;
    EXPECT_EQ(frontEnd.calls, c.calls);
    std::vector<std::string> asked;
    // The row gives endings only: "image_kept" with ".bin" becomes the full path of
    // image_kept.bin. An empty list means that no file may have been asked about.
    for (const std::string& ending : c.asked) {
        asked.push_back((folder_->path() / (c.name + ending)).string());
    }
    EXPECT_EQ(frontEnd.asked, asked);
    EXPECT_EQ(std::filesystem::exists(cue), c.imagesMade);
    // Has to come first: in that row imageExists is false, so the last branch would demand that no
    // .bin exists, although the test itself wrote one.
    if (c.imageAppearsAfterQuestion) {
        EXPECT_EQ(test::readFile(bin), "theirs") << "an image nobody was asked about was replaced";
    } else if (c.imageExists) {
        EXPECT_EQ(test::readFile(bin) == "old", !c.imagesMade);
    } else {
        EXPECT_EQ(std::filesystem::exists(bin), c.imagesMade) << "a failed step left an image";
    }
}

// Must stay above the table, which copies it while the file's globals are initialised in order.
const std::vector<std::string> kFilmThenImages{"files", "files",         "notes",
                                               "start", "summary, more", "images"};

// Where the disc step fails or is cancelled, "summary, more" still comes first and the exit code
// is the disc step's: 3 for the image that appeared, 5 for the cancel.
const DiscCase kDiscCases[] = {
    {"nothing_there", false, false, {}, Answer::Keep, false, false, {}, kFilmThenImages, 0, true},
    {"film_asked_then_an_image_appears",
     true,
     false,
     {},
     Answer::Replace,
     true,
     false,
     {".mpg"},
     {"files", "files", "notes", "ask", "start", "summary, more", "disc error 3"},
     3,
     false},
    {"image_asked_and_replaced",
     false,
     true,
     {},
     Answer::Replace,
     false,
     false,
     {".bin"},
     {"files", "files", "notes", "ask", "start", "summary, more", "images"},
     0,
     true},
    {"image_kept",
     false,
     true,
     {},
     Answer::Keep,
     false,
     false,
     {".bin"},
     {"files", "files", "notes", "ask", "error 5"},
     5,
     false},
    {"overwrite_replaces_without_asking",
     true,
     true,
     {"--overwrite"},
     Answer::Keep,
     false,
     false,
     {},
     kFilmThenImages,
     0,
     true},
    {"cancel_once_the_film_is_done",
     false,
     false,
     {},
     Answer::Keep,
     false,
     true,
     {},
     {"files", "files", "notes", "start", "summary, more", "disc error 5"},
     5,
     false},
};

INSTANTIATE_TEST_SUITE_P(Rows, SessionDisc, ::testing::ValuesIn(kDiscCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --make-disc asks the same one question about images already there, before anything is written.
struct AlbumCase {
    const char* name;
    std::vector<std::string> options; // before the films
    Answer answer;
    bool asked;
    int exitCode;
    // Covers both files: the .bin no longer reads "old" and a .cue exists.
    bool replaced;
};

void PrintTo(const AlbumCase& c, std::ostream* out) {
    *out << c.name;
}

class SessionAlbum : public SessionRows<AlbumCase> {
protected:
    // The one film the album rows put on their discs.
    static void SetUpTestSuite() {
        // This static function hides the base's, so GoogleTest calls only this one. Without the
        // explicit call there would be no folder and no source clip.
        SessionRows::SetUpTestSuite();
        const std::vector<std::string> args{"-v", "-m", "0", input().string(), film().string()};
        const std::vector<std::string_view> views(args.begin(), args.end());
        RecordingFrontEnd frontEnd(Answer::Keep);
        Session session(frontEnd);
        ASSERT_FALSE(session.prepare(views));
        CancelToken cancel;
        ASSERT_EQ(session.run(cancel), 0) << frontEnd.errorText;
    }
    static std::filesystem::path film() { return folder_->path() / "film.mpg"; }
};

TEST_P(SessionAlbum, AsksBeforeReplacingImages) {
    const AlbumCase& c = GetParam();
    // The last argument has no ending; the images add their own, so "kept" stands for kept.bin and
    // kept.cue.
    const std::filesystem::path name = folder_->path() / c.name;
    const std::filesystem::path bin = name.string() + ".bin";
    // Every row starts with an image in the way, so only the option and the answer decide what
    // happens to it.
    std::ofstream(bin) << "old";
    std::vector<std::string> args{"--make-disc"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(film().string());
    args.push_back(name.string());

    RecordingFrontEnd frontEnd(c.answer);
    EXPECT_EQ(runSession(frontEnd, args), c.exitCode) << frontEnd.errorText;
    EXPECT_EQ(frontEnd.asked, c.asked ? std::vector{bin.string()} : std::vector<std::string>{});
    EXPECT_EQ(test::readFile(bin) != "old", c.replaced);
    EXPECT_EQ(std::filesystem::exists(name.string() + ".cue"), c.replaced);
}

const AlbumCase kAlbumCases[] = {
    {"replaced", {}, Answer::Replace, true, 0, true},
    {"kept", {}, Answer::Keep, true, 5, false},
    {"no_one_to_ask", {}, Answer::NoOneToAsk, true, 3, false},
    {"overwrite", {"--overwrite"}, Answer::Keep, false, 0, true},
};

INSTANTIATE_TEST_SUITE_P(Rows, SessionAlbum, ::testing::ValuesIn(kAlbumCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace velmora::encoder
