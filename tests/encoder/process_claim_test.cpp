/*
 * Checks that a name, or an output path, can be held by one claim at a time. The ProcessClaim
 * tests follow a name through holding, moving, releasing, the holder's death and a program started
 * meanwhile; the OutputClaim tests go through claimOutput, which throws an EncoderError for a path
 * already held. A claim won inside an EXPECT is a temporary, so it ends with that statement and
 * leaves the name free for the next check.
 */
#include "encoder/errors.h"
#include "encoder/mux/output_claim.h"
#include "encoder/process_claim.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/row_name.h"

#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace velmora::encoder {
namespace {

using test::PrintTo;

namespace fs = std::filesystem;

// Claims live in one namespace for the whole machine: each test process uses names of its own.
std::string uniqueName(const std::string& what) {
    // The pid keeps test programs that run at the same time apart.
    return "velmora-test/" + std::to_string(getpid()) + "/" + what;
}

TEST(ProcessClaim, OneHolderAtATimeUntilItLetsGo) {
    const std::string name = uniqueName("one");
    std::optional<ProcessClaim> first = ProcessClaim::tryClaim(name);
    ASSERT_TRUE(first);
    // A claim can exist and still guard nothing, so the refusals below count only after this
    // check.
    ASSERT_TRUE(first->guards()) << "no abstract Unix sockets here";
    EXPECT_FALSE(ProcessClaim::tryClaim(name));
    EXPECT_TRUE(ProcessClaim::tryClaim(uniqueName("another")));

    // Moved, the claim still holds; the moved-from object lets nothing go.
    ProcessClaim moved = std::move(*first);
    first.reset();
    EXPECT_TRUE(moved.guards());
    EXPECT_FALSE(ProcessClaim::tryClaim(name));

    // Assigning over a claim releases the name it held.
    moved = ProcessClaim::none();
    EXPECT_FALSE(moved.guards());
    EXPECT_TRUE(ProcessClaim::tryClaim(name));
}

TEST(ProcessClaim, AKilledHolderLetsGoWithoutCleaningUp) {
    const std::string name = uniqueName("killed");
    // The child answers through the pipe once it holds its claim, so the parent cannot look too
    // early.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // This claim ends with the statement; the one under /kept lives until the kill.
        const bool held = ProcessClaim::tryClaim(name).has_value();
        std::optional<ProcessClaim> claim = ProcessClaim::tryClaim(name + "/kept");
        const char answer = held && claim ? 'y' : 'n';
        (void)!write(ready[1], &answer, 1);
        pause(); // until killed
        _exit(0);
    }
    // With this end closed too, a child that dies early makes read return 0 instead of blocking.
    close(ready[1]);
    char answer = 0;
    ASSERT_EQ(read(ready[0], &answer, 1), 1);
    close(ready[0]);
    ASSERT_EQ(answer, 'y');
    EXPECT_FALSE(ProcessClaim::tryClaim(name + "/kept"));
    // SIGKILL cannot be caught, so no destructor runs in the child.
    kill(child, SIGKILL);
    int status = 0;
    // Wait for the child's end, or the last check could race it.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(ProcessClaim::tryClaim(name + "/kept"));
}

TEST(ProcessClaim, ProgramsStartedMeanwhileDoNotInheritIt) {
    const std::string name = uniqueName("exec");
    const test::TempDir folder;
    std::optional<ProcessClaim> claim = ProcessClaim::tryClaim(name);
    ASSERT_TRUE(claim);
    const test::BackgroundProcess sleeper({"/bin/sleep", "60"}, folder.path());
    // The sleeper lives on, yet the claim ends with the object that holds it.
    claim.reset();
    EXPECT_TRUE(ProcessClaim::tryClaim(name));
}

struct SpellingCase {
    std::string name;
    std::string first; // paths inside a folder that holds sub/ and link -> sub
    std::string second;
    bool refused;
};

class OutputClaim : public testing::TestWithParam<SpellingCase> {};

TEST_P(OutputClaim, OneOutputOneWriterHoweverItIsSpelt) {
    const SpellingCase& c = GetParam();
    const test::TempDir folder;
    const fs::path& f = folder.path();
    fs::create_directory(f / "sub");
    fs::create_directory_symlink(f / "sub", f / "link");
    // Held to the end of the test, so the second claim meets it.
    const ProcessClaim first = claimOutput((f / c.first).string());
    ASSERT_TRUE(first.guards());
    try {
        const ProcessClaim second = claimOutput((f / c.second).string());
        // Reached only when the second claim is granted; the catch checks the refused rows.
        EXPECT_FALSE(c.refused);
        EXPECT_TRUE(second.guards());
    } catch (const EncoderError& error) {
        EXPECT_TRUE(c.refused);
        EXPECT_EQ(error.code(), ExitCode::Output);
        // The message names the path as given, link/out.mpg for the linked folder.
        EXPECT_NE(error.chinese().find("另一個轉換正在寫入輸出檔 " + (f / c.second).string()),
                  std::string::npos)
            << error.chinese();
    }
}

// With 1.mpg added, a name of 245 characters.
const std::string kLongName(240, 'n');

INSTANTIATE_TEST_SUITE_P(
    OutputClaim, OutputClaim,
    testing::Values(SpellingCase{"SamePath", "sub/out.mpg", "sub/out.mpg", true},
                    SpellingCase{"Dot", "sub/out.mpg", "sub/./out.mpg", true},
                    SpellingCase{"DotDot", "sub/out.mpg", "sub/../sub/out.mpg", true},
                    SpellingCase{"LinkedFolder", "sub/out.mpg", "link/out.mpg", true},
                    SpellingCase{"OtherName", "sub/out.mpg", "sub/other.mpg", false},
                    SpellingCase{"OtherFolder", "sub/out.mpg", "out.mpg", false},
                    // Longer than a claim's name may be: they differ only at the end.
                    SpellingCase{"LongNamesDifferingAtTheEnd", "sub/" + kLongName + "1.mpg",
                                 "sub/" + kLongName + "2.mpg", false}),
    test::RowName());

TEST(OutputClaim, MissingFolderGuardsNothingAndRefusesNothing) {
    const test::TempDir folder;
    const std::string output = (folder.path() / "missing" / "out.mpg").string();
    const ProcessClaim first = claimOutput(output);
    EXPECT_FALSE(first.guards());
    EXPECT_FALSE(claimOutput(output).guards());
}

TEST(OutputClaim, NameDigestIsShortAndTellsLongNamesApart) {
    const std::string a = outputNameDigest(kLongName + "1.mpg");
    EXPECT_EQ(a.size(), 32U);
    EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos) << a;
    // One name must give one digest each time.
    EXPECT_EQ(a, outputNameDigest(kLongName + "1.mpg"));
    EXPECT_NE(a, outputNameDigest(kLongName + "2.mpg"));
}

} // namespace
} // namespace velmora::encoder
