#include "core/command_line.h"
#include "core/conversion_start.h"
#include "core/posix_launcher.h"
#include "core/program_spawn.h"
#include "tests/support/files.h"
#include "tests/support/row_name.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace velmora {
namespace {

using test::PrintTo;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A scratch folder that plays the launcher's own directory.
class LauncherTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = test::makeTempFolder("launcher");
        record_ = dir_ / "record";
        setenv("LAUNCHER_PROBE_OUT", record_.c_str(), 1);
        unsetenv("LAUNCHER_PROBE_SLEEP");
    }
    void TearDown() override {
        unsetenv("LAUNCHER_PROBE_OUT");
        unsetenv("LAUNCHER_PROBE_SLEEP");
        fs::remove_all(dir_);
    }

    void installProbe(const std::string& name) {
        fs::copy_file(LAUNCHER_PROBE, dir_ / name);
        fs::permissions(dir_ / name, fs::perms::owner_all);
    }
    void writeFile(const std::string& name, const std::string& content, fs::perms perms) {
        std::ofstream(dir_ / name, std::ios::binary) << content;
        fs::permissions(dir_ / name, perms);
    }

    static bool waitFor(const fs::path& path) {
        for (int i = 0; i < 200 && !fs::exists(path); ++i) {
            std::this_thread::sleep_for(50ms);
        }
        return fs::exists(path);
    }

    std::vector<std::string> recorded() const {
        std::ifstream in(record_, std::ios::binary);
        std::vector<std::string> items;
        std::string item;
        while (std::getline(in, item, '\0')) {
            items.push_back(item);
        }
        return items;
    }

    PosixLauncher launcher() const { return PosixLauncher(dir_, "/nonexistent-dir"); }

    fs::path dir_;
    fs::path record_;
};

bool hasZombieChild() {
    const std::string self = std::to_string(getpid());
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) {
            continue;
        }
        // Fields after the parenthesised name: state, then parent pid.
        std::istringstream rest(line.substr(line.rfind(')') + 2));
        std::string state, parent;
        rest >> state >> parent;
        if (parent == self && state == "Z") {
            return true;
        }
    }
    return false;
}

TEST_F(LauncherTest, PassesExactArgumentsShowModeAndNoExtraDescriptors) {
    installProbe("velmora1");
    ConversionSettings s;
    s.inputPath = dir_.string() + "/my clips/影片 一.avi";
    s.outputPath = R"(C:\out dir\a"b.mpg)";
    s.useParameterFile = 1;
    s.parameterFilePath = "-m";

    auto launcher = this->launcher();
    ASSERT_EQ(launchEncoder(launcher, buildEncoderCommandLine(s)), LaunchResult::Started);
    ASSERT_TRUE(waitFor(record_));
    const std::vector<std::string> expected = {
        "velmora1", "-e", "-p", "-m", "-m",  "0",         "-s",         "1200",   "-y",
        "20",       "-l", "2",  "-a", "128", s.inputPath, s.outputPath, "show=5", "fds=0,1,2,"};
    EXPECT_EQ(recorded(), expected);
}

struct FailureCase {
    const char* name;
    std::string line;
    LaunchResult result;
};

class LauncherFailures : public LauncherTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(LauncherFailures, MapOntoTheClassicValues) {
    writeFile("garbage", std::string(64, '\x7f'), fs::perms::owner_all);
    writeFile("noexec", "#!/bin/sh\nexit 0\n", fs::perms::owner_read | fs::perms::owner_write);
    fs::create_directory(dir_ / "folder");
    const FailureCase& c = GetParam();
    auto launcher = this->launcher();
    const UINT value = launcher.WinExec(c.line, SW_SHOW);
    EXPECT_LT(value, 32u) << c.line;
    EXPECT_EQ(classifyLaunchResult(value), c.result) << c.line << " gave " << value;
}

INSTANTIATE_TEST_SUITE_P(
    Launcher, LauncherFailures,
    testing::Values(FailureCase{"NoSuchProgram", "velmora1 a b", LaunchResult::NotFound},
                    FailureCase{"EmptyLine", "", LaunchResult::NotFound},
                    FailureCase{"Folder", "folder x", LaunchResult::NotFound},
                    FailureCase{"NotAProgram", "garbage x", LaunchResult::BadFormat},
                    FailureCase{"NotExecutable", "noexec x", LaunchResult::Failed}),
    test::RowName());

TEST_F(LauncherTest, ReturnsAtOnceAndLeavesNoZombie) {
    installProbe("velmora1");
    setenv("LAUNCHER_PROBE_SLEEP", "2", 1);
    auto launcher = this->launcher();
    ASSERT_GE(launcher.WinExec("velmora1 x", SW_SHOW), 32u);
    // Back before the child finished its sleep: the launch does not wait for it.
    const fs::path done = record_.string() + ".done";
    EXPECT_FALSE(fs::exists(done));
    ASSERT_TRUE(waitFor(record_));
    ASSERT_TRUE(waitFor(done));
    // Once it has ended it is reaped rather than left as a zombie.
    bool zombie = true;
    for (int i = 0; i < 100 && zombie; ++i) {
        std::this_thread::sleep_for(50ms);
        zombie = hasZombieChild();
    }
    EXPECT_FALSE(zombie);
}

// A child's exit status is what decides whether a tool's work is kept.
TEST(ChildProcess, ReportsTheExitAndNeverACleanExitItDidNotSee) {
    auto statusOf = [](const char* program) {
        ChildProcess child;
        EXPECT_EQ(child.start({program, {program}}), 0);
        return child.wait();
    };
    EXPECT_TRUE(WIFEXITED(statusOf("/bin/true")) && WEXITSTATUS(statusOf("/bin/true")) == 0);
    EXPECT_TRUE(WIFEXITED(statusOf("/bin/false")) && WEXITSTATUS(statusOf("/bin/false")) == 1);
    // With SIGCHLD ignored the system reaps the child itself and waitpid fails.
    struct sigaction ignore {};
    struct sigaction saved {};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(sigaction(SIGCHLD, &ignore, &saved), 0);
    const int unseen = statusOf("/bin/true");
    sigaction(SIGCHLD, &saved, nullptr);
    EXPECT_FALSE(WIFEXITED(unseen));
    EXPECT_EQ(unseen, ChildProcess::kUnknownStatus);
}

TEST_F(LauncherTest, LooksBesideItselfThenInAbsolutePathEntriesOnly) {
    fs::create_directories(dir_ / "own");
    fs::create_directories(dir_ / "bin");
    fs::create_directories(dir_ / "cwd");
    writeFile("bin/tool", "", fs::perms::owner_all);
    writeFile("cwd/hidden", "", fs::perms::owner_all);
    writeFile("own/tool", "", fs::perms::owner_all);
    const fs::path previous = fs::current_path();
    fs::current_path(dir_ / "cwd");

    const PosixLauncher launcher(dir_ / "own", ":.:cwd:" + (dir_ / "bin").string());
    EXPECT_EQ(launcher.findProgram("tool"), dir_ / "own" / "tool");
    EXPECT_EQ(PosixLauncher({}, (dir_ / "bin").string()).findProgram("tool"), dir_ / "bin/tool");
    // Neither empty, "." nor relative PATH entries reach the current directory.
    EXPECT_EQ(launcher.findProgram("hidden"), std::nullopt);
    EXPECT_EQ(launcher.findProgram("./hidden"), std::nullopt);
    EXPECT_EQ(launcher.findProgram((dir_ / "cwd/hidden").string()), dir_ / "cwd/hidden");
    fs::current_path(previous);
}

} // namespace
} // namespace velmora
