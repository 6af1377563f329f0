/*
 * Runs child programs and hands back their exit code and output. spawn starts a child with its
 * output sent to files, and waitFor collects its exit code; runProcess does both in one call,
 * while BackgroundProcess splits them so that a test can signal the child in between.
 * runOnTerminal goes its own way and gives the child a pseudo-terminal in place of files. argv
 * must hold at least the program's name, which is looked up on PATH.
 */
#include "process.h"

#include "files.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace velmora::test {
namespace {

std::filesystem::path scratchFolder() {
    static const std::filesystem::path folder = makeTempFolder("velmora-proc");
    return folder;
}

int spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnvironment,
          const std::filesystem::path& out, const std::filesystem::path& err) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> args;
    for (const auto& a : argv) {
        // posix_spawnp takes non-const pointers, hence the cast; they point into argv, which
        // outlives the call.
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    std::vector<std::string> envStrings;
    for (char** e = environ; *e != nullptr; ++e) {
        envStrings.emplace_back(*e);
    }
    envStrings.insert(envStrings.end(), extraEnvironment.begin(), extraEnvironment.end());
    // Pointers are taken once envStrings is complete: growing the vector could move the strings
    // and leave earlier pointers dangling.
    std::vector<char*> env;
    for (auto& e : envStrings) {
        env.push_back(e.data());
    }
    env.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        throw std::runtime_error("cannot start " + argv[0]);
    }
    return pid;
}

// A signal caught while waiting just restarts the wait. A child ended by a signal has no exit code
// and yields -1.
int waitFor(int pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

ProcessResult runOnTerminal(const std::vector<std::string>& argv, const std::string& input) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        throw std::runtime_error("no pseudo-terminal");
    }
    const std::string slave = ptsname(master);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        posix_spawn_file_actions_addopen(&actions, fd, slave.c_str(), O_RDWR | O_NOCTTY, 0);
    }
    std::vector<char*> args;
    for (const auto& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        close(master);
        throw std::runtime_error("cannot start " + argv[0]);
    }
    if (!input.empty() && write(master, input.data(), input.size()) < 0) {
        close(master);
        throw std::runtime_error("cannot type into the terminal");
    }
    ProcessResult result;
    char buffer[4096];
    // The terminal reports EIO once the program and its children have closed it.
    for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR);) {
        if (n > 0) {
            result.out.append(buffer, static_cast<std::size_t>(n));
        }
    }
    close(master);
    // Waiting comes after reading, because a child blocked on a full terminal buffer would not
    // exit. Its stdout and stderr share the terminal, so both land in out.
    result.exitCode = waitFor(pid);
    return result;
}

ProcessResult runProcess(const std::vector<std::string>& argv,
                         const std::vector<std::string>& extraEnvironment) {
    static int counter = 0;
    // Each call takes its own number, so the first uses 0.out and 0.err in the folder that the
    // calls share.
    const auto base = scratchFolder() / std::to_string(counter++);
    const auto out = base.string() + ".out";
    const auto err = base.string() + ".err";
    const int pid = spawn(argv, extraEnvironment, out, err);
    ProcessResult result;
    // The child's output is complete only once it has ended, so the files are read after the wait.
    result.exitCode = waitFor(pid);
    result.out = readFile(out);
    result.err = readFile(err);
    std::filesystem::remove(out);
    std::filesystem::remove(err);
    return result;
}

BackgroundProcess::BackgroundProcess(const std::vector<std::string>& argv,
                                     const std::filesystem::path& folder)
    : out_(folder / "background.out"), err_(folder / "background.err") {
    // The file names are fixed, so two processes alive at once need separate folders.
    pid_ = spawn(argv, {}, out_, err_);
}

BackgroundProcess::~BackgroundProcess() {
    // After wait() pid_ is -1, and kill(-1) would reach every process the user may signal. A child
    // still held is killed and then reaped, so no zombie stays behind.
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitFor(pid_);
    }
}

// Belongs before wait(), which gives up the pid.
void BackgroundProcess::signal(int number) const {
    kill(pid_, number);
}

ProcessResult BackgroundProcess::wait() {
    ProcessResult result;
    result.exitCode = waitFor(pid_);
    pid_ = -1;
    result.out = readFile(out_);
    result.err = readFile(err_);
    return result;
}

} // namespace velmora::test
