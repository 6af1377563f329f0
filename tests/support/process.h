#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace velmora::test {

struct ProcessResult {
    int exitCode = -1; // -1: killed by a signal
    std::string out;
    std::string err;
};

// Runs a program without a shell; its output goes through files so nothing can block.
ProcessResult runProcess(const std::vector<std::string>& argv,
                         const std::vector<std::string>& extraEnvironment = {});

// Runs a program on a new pseudo-terminal (stdin, stdout and stderr), typing `input` into it;
// `out` holds everything the terminal showed.
ProcessResult runOnTerminal(const std::vector<std::string>& argv, const std::string& input);

// Starts a program in the background with stdout/stderr to files in `folder`.
class BackgroundProcess {
public:
    BackgroundProcess(const std::vector<std::string>& argv, const std::filesystem::path& folder);
    ~BackgroundProcess();
    void signal(int number) const;
    ProcessResult wait();

private:
    int pid_ = -1;
    std::filesystem::path out_;
    std::filesystem::path err_;
};

} // namespace velmora::test
