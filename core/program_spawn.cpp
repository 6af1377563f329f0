#include "core/program_spawn.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace velmora {
namespace {

struct SpawnFileActions {
    posix_spawn_file_actions_t actions;
    SpawnFileActions() { posix_spawn_file_actions_init(&actions); }
    ~SpawnFileActions() { posix_spawn_file_actions_destroy(&actions); }
    SpawnFileActions(const SpawnFileActions&) = delete;
    SpawnFileActions& operator=(const SpawnFileActions&) = delete;
};

} // namespace

int spawnProgram(const SpawnRequest& request, pid_t& pid) {
    std::vector<std::string> arguments = request.arguments;
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    SpawnFileActions files;
    if (request.output >= 0) {
        posix_spawn_file_actions_addopen(&files.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&files.actions, request.output, STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&files.actions, request.output, STDERR_FILENO);
    }
    posix_spawn_file_actions_addclosefrom_np(&files.actions, 3);
    return posix_spawn(&pid, request.program.c_str(), &files.actions, nullptr, argv.data(),
                       request.environment != nullptr ? request.environment : environ);
}

ChildProcess::~ChildProcess() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        wait();
    }
}

int ChildProcess::start(const SpawnRequest& request) {
    const int error = spawnProgram(request, pid_);
    if (error != 0) {
        pid_ = -1;
    }
    return error;
}

int ChildProcess::wait() {
    int status = kUnknownStatus;
    while (pid_ > 0) {
        if (waitpid(pid_, &status, 0) >= 0) {
            break;
        }
        if (errno != EINTR) {
            // Its end went unseen (someone else reaped it): never a clean exit.
            status = kUnknownStatus;
            break;
        }
    }
    pid_ = -1;
    return status;
}

} // namespace velmora
