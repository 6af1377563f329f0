#pragma once

#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

namespace velmora {

// A program started without a shell. The child keeps no descriptor of ours but the standard
// three; with an output descriptor it reads /dev/null and writes its output and errors there.
struct SpawnRequest {
    std::filesystem::path program;      // a found path, never looked up here
    std::vector<std::string> arguments; // argv[0] first
    char* const* environment = nullptr; // nullptr: ours
    int output = -1;
};

// Starts the program; returns 0 and its pid, or the errno of the failure.
int spawnProgram(const SpawnRequest& request, pid_t& pid);

// A started child that is ended and reaped if it is still running when this goes.
class ChildProcess {
public:
    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    // Starts it as spawnProgram does; returns 0 or the errno.
    int start(const SpawnRequest& request);
    // A wait status no exit, signal or stop gives, for a child whose end could not be seen.
    static constexpr int kUnknownStatus = -1;

    // Waits for it to end; its wait status, or kUnknownStatus.
    int wait();

private:
    pid_t pid_ = -1;
};

} // namespace velmora
