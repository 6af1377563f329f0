/*
 * Checks how an output file comes into being: it is written under a temporary name in the output's
 * folder, takes the real name through commit(), and leaves no trace when the run ends without one.
 * Tables of rows drive the parameterised tests, which build a scene in a fresh temporary folder,
 * run one operation and then read the folder back. Scopes matter here, because the temporary
 * object has to be destroyed before the folder is listed. The remaining tests cover leftovers of a
 * killed run, an output path that leads to the input or to a folder, and the wording of write
 * errors.
 */
#include "encoder/errors.h"
#include "encoder/mux/output_claim.h"
#include "encoder/mux/output_file.h"
#include "tests/support/files.h"
#include "tests/support/row_name.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

extern "C" {
#include <libavutil/error.h>
}

namespace velmora::encoder {
namespace {

using test::PrintTo;

namespace fs = std::filesystem;

std::vector<std::string> contents(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // directory_iterator gives its entries in no fixed order, so they are sorted before being
    // compared with a literal list.
    std::sort(names.begin(), names.end());
    return names;
}

// When "old" is put at the output path: not at all, before the temporary file is made, or between
// its making and the commit.
enum class Existing { None, Before, AppearsMeanwhile };

struct CommitCase {
    std::string name;
    Existing existing;
    bool replace;
    bool commit;             // false: the run ends without committing (an error or a cancel)
    std::string outputAfter; // "" when there must be no output
    // True when commit() must throw. A row with commit false cannot be refused.
    bool refused;
};

class Committing : public testing::TestWithParam<CommitCase> {};

TEST_P(Committing, TheOutputChangesOnlyByAnAllowedCommit) {
    const CommitCase& c = GetParam();
    const test::TempDir folder;
    const fs::path output = folder.path() / "out.mpg";
    if (c.existing == Existing::Before) {
        std::ofstream(output) << "old";
    }
    bool refused = false;
    {
        // The object lives in its own scope so that its destructor has run before the checks on
        // the folder below.
        TemporaryOutput temporary(output.string());
        // Staying in the output's folder keeps both names on one file system, which a rename
        // needs.
        EXPECT_EQ(fs::path(temporary.path()).parent_path(), output.parent_path());
        // The unnamed stream is closed at the end of this statement, so "new" has reached the file
        // before commit() runs.
        std::ofstream(temporary.path()) << "new";
        // Another program creates the output while this run is encoding. A check made just in the
        // constructor would miss this file and overwrite it.
        if (c.existing == Existing::AppearsMeanwhile) {
            std::ofstream(output) << "old";
        }
        if (c.commit) {
            try {
                temporary.commit(c.replace);
            } catch (const EncoderError& error) {
                // The code alone is not enough, since a missing folder gives ExitCode::Output too.
                // The text shows that the refusal is about the existing file.
                EXPECT_EQ(error.code(), ExitCode::Output);
                EXPECT_NE(error.chinese().find("已存在"), std::string::npos) << error.chinese();
                refused = true;
            }
        }
    }
    EXPECT_EQ(refused, c.refused);
    // A missing output has to read as "" here; the folder listing below then tells a missing file
    // from an empty one.
    EXPECT_EQ(test::readFile(output), c.outputAfter);
    // The temporary file never outlives the run.
    EXPECT_EQ(contents(folder.path()), c.outputAfter.empty() ? std::vector<std::string>{}
                                                             : std::vector<std::string>{"out.mpg"});
}

// The replace flag counts only together with a commit: UncommittedKeepsTheOldOutput allows
// replacing and still expects "old".
INSTANTIATE_TEST_SUITE_P(
    TemporaryOutput, Committing,
    testing::Values(
        CommitCase{"NewOutput", Existing::None, false, true, "new", false},
        CommitCase{"ExistingReplacedWhenAllowed", Existing::Before, true, true, "new", false},
        CommitCase{"ExistingKeptWhenNot", Existing::Before, false, true, "old", true},
        CommitCase{"AppearingMeanwhileIsKept", Existing::AppearsMeanwhile, false, true, "old",
                   true},
        CommitCase{"AppearingMeanwhileReplacedWhenAllowed", Existing::AppearsMeanwhile, true, true,
                   "new", false},
        CommitCase{"UncommittedLeavesNothing", Existing::None, true, false, "", false},
        CommitCase{"UncommittedKeepsTheOldOutput", Existing::Before, true, false, "old", false}),
    test::RowName());

TEST(TemporaryOutput, CommittedFileHasTheModeOfAnyNewFile) {
    const test::TempDir folder;
    const fs::path output = folder.path() / "out.mpg";
    // A new file asks for mode 0666, and a mask of 027 takes away group write and everything for
    // others: 0666 & ~027 = 0640.
    const mode_t previous = umask(027);
    {
        TemporaryOutput temporary(output.string());
        temporary.commit(false);
    }
    // The mask belongs to the whole process, so it is put back before the ASSERT below can leave
    // the test early.
    umask(previous);
    struct stat st {};
    ASSERT_EQ(stat(output.c_str(), &st), 0);
    // st_mode also holds the file type; 0777 keeps just the permission bits.
    EXPECT_EQ(st.st_mode & 0777, 0640U);
}

TEST(TemporaryOutput, MissingFolderIsRefusedByName) {
    const test::TempDir folder;
    const fs::path missing = folder.path() / "missing";
    try {
        // The constructor itself must throw, so that a bad folder is reported before any encoding
        // work is done.
        TemporaryOutput temporary((missing / "out.mpg").string());
        FAIL() << "a temporary file in a missing folder";
    } catch (const EncoderError& error) {
        EXPECT_EQ(error.code(), ExitCode::Output);
        EXPECT_NE(error.chinese().find("無法在資料夾 " + missing.string() + " 建立輸出檔"),
                  std::string::npos)
            << error.chinese();
    }
    // The refusal must not have created the folder on the way.
    EXPECT_FALSE(fs::exists(missing));
}

// Which entries of the output's folder count as a killed run's leftovers of this output.
struct LeftoverCase {
    std::string name;
    std::string entry; // {this} stands for this output's temporary prefix
    enum Kind { File, Folder, LinkToFile } kind;
    bool removed;
};

std::string entryName(const std::string& pattern, const std::string& prefix) {
    std::string name = pattern;
    // The 6 is the length of "{this}". "{this}a1B2c3" becomes the prefix followed by a1B2c3, while
    // a pattern without the placeholder, such as "out.mpg", is used as it stands.
    if (const auto at = name.find("{this}"); at != std::string::npos) {
        name.replace(at, 6, prefix);
    }
    return name;
}

class Leftovers : public testing::TestWithParam<LeftoverCase> {};

TEST_P(Leftovers, OnlyThisOutputsTemporaryFilesGo) {
    const LeftoverCase& c = GetParam();
    const test::TempDir folder;
    const fs::path output = folder.path() / "out.mpg";
    // Repeats the naming scheme that removeLeftTemporaries looks for, with the digest taken from
    // the file name without its folder. If the scheme changes, this line has to follow, or
    // ThisOutputsLeftover fails.
    const std::string prefix = ".velmora-" + outputNameDigest("out.mpg") + "-";
    const fs::path entry = folder.path() / entryName(c.entry, prefix);
    const fs::path target = folder.path() / "target";
    switch (c.kind) {
    case LeftoverCase::File:
        std::ofstream(entry) << "left";
        break;
    case LeftoverCase::Folder:
        fs::create_directory(entry);
        break;
    case LeftoverCase::LinkToFile:
        std::ofstream(target) << "kept";
        fs::create_symlink(target, entry);
        break;
    }
    removeLeftTemporaries(output.string());
    // symlink_status looks at the link itself. A call that follows links would report on the
    // target, and could call a surviving link missing once its target had gone.
    EXPECT_EQ(fs::symlink_status(entry).type() == fs::file_type::not_found, c.removed);
    if (c.kind == LeftoverCase::LinkToFile) {
        EXPECT_EQ(test::readFile(target), "kept");
    }
}

// A leftover is the prefix plus exactly six characters: a1B2c3 matches, a1B2c3d with seven and
// a1B2c with five do not. A matching name is still kept when it belongs to a folder or a link.
INSTANTIATE_TEST_SUITE_P(
    TemporaryOutput, Leftovers,
    testing::Values(LeftoverCase{"ThisOutputsLeftover", "{this}a1B2c3", LeftoverCase::File, true},
                    LeftoverCase{"AnotherOutputsLeftover",
                                 ".velmora-" + outputNameDigest("other.mpg") + "-a1B2c3",
                                 LeftoverCase::File, false},
                    LeftoverCase{"LongerName", "{this}a1B2c3d", LeftoverCase::File, false},
                    LeftoverCase{"ShorterName", "{this}a1B2c", LeftoverCase::File, false},
                    LeftoverCase{"TheOutputItself", "out.mpg", LeftoverCase::File, false},
                    LeftoverCase{"Folder", "{this}a1B2c3", LeftoverCase::Folder, false},
                    LeftoverCase{"LinkIsNeverFollowed", "{this}a1B2c3", LeftoverCase::LinkToFile,
                                 false}),
    test::RowName());

struct OutputIsInputCase {
    std::string name;
    std::string output;  // relative to the folder, which holds in.avi, other.avi and sub/
    std::string refusal; // "" when the output may be written
};

class OutputIsInput : public testing::TestWithParam<OutputIsInputCase> {};

TEST_P(OutputIsInput, TheInputAndFoldersAreRefusedWhateverTheSpelling) {
    const OutputIsInputCase& c = GetParam();
    const test::TempDir folder;
    const fs::path& f = folder.path();
    std::ofstream(f / "in.avi") << "input";
    std::ofstream(f / "other.avi") << "other";
    fs::create_directory(f / "sub");
    fs::create_hard_link(f / "in.avi", f / "hard.avi");
    fs::create_symlink(f / "in.avi", f / "soft.avi");
    // A link inside the folder that points back to the folder, so again/in.avi is in.avi by
    // another route.
    fs::create_directory_symlink(f, f / "again");
    try {
        checkOutputIsNotInput((f / "in.avi").string(), (f / c.output).string());
        // Reached only when nothing was thrown, so a row that expects a refusal fails here.
        EXPECT_EQ(c.refusal, "");
    } catch (const EncoderError& error) {
        EXPECT_EQ(error.code(), ExitCode::Output);
        // Needed beside the next check, because find("") succeeds on any text and would let an
        // unwanted refusal pass.
        EXPECT_NE(c.refusal, "");
        EXPECT_NE(error.chinese().find(c.refusal), std::string::npos) << error.chinese();
    }
    // Whether refused or accepted, the check must leave the input's content as it was.
    EXPECT_EQ(test::readFile(f / "in.avi"), "input");
}

INSTANTIATE_TEST_SUITE_P(
    OutputFile, OutputIsInput,
    testing::Values(OutputIsInputCase{"SamePath", "in.avi", "就是輸入檔"},
                    OutputIsInputCase{"HardLink", "hard.avi", "就是輸入檔"},
                    OutputIsInputCase{"SymbolicLink", "soft.avi", "就是輸入檔"},
                    OutputIsInputCase{"ThroughALinkedFolder", "again/in.avi", "就是輸入檔"},
                    OutputIsInputCase{"Folder", "sub", "是資料夾"},
                    OutputIsInputCase{"AnotherFile", "other.avi", ""},
                    OutputIsInputCase{"NewFile", "new.mpg", ""}),
    test::RowName());

TEST(OutputFile, MissingPermissionIsNamedOtherErrorsAsTheLibrarySays) {
    EXPECT_EQ(writeErrorMessage(AVERROR(EACCES)).english, "no permission to write");
    EXPECT_EQ(writeErrorMessage(AVERROR(EPERM)).english, "no permission to write");
    // A full disk must not be reported as a permission problem.
    EXPECT_NE(writeErrorMessage(AVERROR(ENOSPC)).english, "no permission to write");
}

} // namespace
} // namespace velmora::encoder
