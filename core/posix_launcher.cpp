#include "core/posix_launcher.h"

#include "core/command_line.h"
#include "core/encoder_contract.h"
#include "core/program_search.h"
#include "core/program_spawn.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace velmora {
namespace {

// The classic launcher's return values.
constexpr UINT kOutOfResources = 0;
constexpr UINT kFileNotFound = 2;
constexpr UINT kPathNotFound = 3;
constexpr UINT kAccessDenied = 5;
constexpr UINT kBadFormat = 11;
constexpr UINT kGeneralFailure = 31;
constexpr UINT kStarted = 33;

UINT launcherValueFromErrno(int error) {
    switch (error) {
    case ENOENT:
        return kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return kPathNotFound;
    case ENOEXEC:
    case EINVAL:
        return kBadFormat;
    case ENOMEM:
    case EAGAIN:
        return kOutOfResources;
    case EACCES:
    case EPERM:
        return kAccessDenied;
    default:
        return kGeneralFailure;
    }
}

bool isFile(const std::filesystem::path& candidate) {
    std::error_code ignored;
    return std::filesystem::is_regular_file(candidate, ignored);
}

} // namespace

std::filesystem::path executableDirectory() {
    std::error_code error;
    auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path{} : self.parent_path();
}

PosixLauncher::PosixLauncher() : ownDirectory_(executableDirectory()) {
    if (const char* path = std::getenv("PATH")) {
        searchPath_ = path;
    }
}

PosixLauncher::PosixLauncher(std::filesystem::path ownDirectory, std::string searchPath)
    : ownDirectory_(std::move(ownDirectory)), searchPath_(std::move(searchPath)) {}

std::optional<std::filesystem::path> PosixLauncher::findProgram(const std::string& name) const {
    if (name.empty()) {
        return std::nullopt;
    }
    if (name.find('/') != std::string::npos) {
        // Only absolute names are taken as they stand: a relative one would name the
        // current directory.
        const std::filesystem::path given(name);
        return given.is_absolute() && isFile(given) ? std::optional(given) : std::nullopt;
    }
    if (!ownDirectory_.empty() && isFile(ownDirectory_ / name)) {
        return ownDirectory_ / name;
    }
    return findInSearchPath(name, searchPath_);
}

UINT PosixLauncher::WinExec(const std::string& commandLine, UINT showMode) {
    std::vector<std::string> arguments = splitCommandLine(commandLine);
    if (arguments.empty()) {
        return kFileNotFound;
    }
    const auto program = findProgram(arguments.front());
    if (!program) {
        return kFileNotFound;
    }

    // The show mode travels in the environment, in place of the start-up information.
    const std::string showModeEntry =
        std::string(contract::kShowModeVariable) + "=" + std::to_string(showMode);
    std::vector<char*> envp;
    const std::size_t prefixLength = std::strlen(contract::kShowModeVariable) + 1;
    for (char** entry = environ; entry && *entry; ++entry) {
        if (std::strncmp(*entry, showModeEntry.c_str(), prefixLength) != 0) {
            envp.push_back(*entry);
        }
    }
    envp.push_back(const_cast<char*>(showModeEntry.c_str()));
    envp.push_back(nullptr);

    pid_t pid = 0;
    const int error = spawnProgram({*program, std::move(arguments), envp.data()}, pid);
    if (error != 0) {
        return launcherValueFromErrno(error);
    }
    // Nobody waits for the encoder, yet it must not linger as a zombie: reap it aside.
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) == -1 && errno == EINTR) {
        }
    }).detach();
    return kStarted;
}

} // namespace velmora
