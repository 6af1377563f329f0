#pragma once

#include "platform/api/program_launcher.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

// Starts programs with posix_spawn, never through a shell and never from the current
// directory: the first item is looked up beside the running executable, then in PATH.
class PosixLauncher final : public ProgramLauncher {
public:
    PosixLauncher();
    // Tests point the lookup at their own folders.
    PosixLauncher(std::filesystem::path ownDirectory, std::string searchPath);

    UINT WinExec(const std::string& commandLine, UINT showMode) override;

    std::optional<std::filesystem::path> findProgram(const std::string& name) const;

private:
    std::filesystem::path ownDirectory_;
    std::string searchPath_;
};

// The folder of the running executable.
std::filesystem::path executableDirectory();

} // namespace velmora
