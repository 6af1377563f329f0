#pragma once

#include "platform/api/win.h"

#include <string>

namespace velmora {

inline constexpr UINT SW_SHOW = 5;

// Starts a program from a command line and returns at once: 32 or more on success,
// otherwise 0..31 as the classic launcher did (2/3 not found, 11 bad format).
class ProgramLauncher {
public:
    virtual ~ProgramLauncher() = default;
    virtual UINT WinExec(const std::string& commandLine, UINT showMode) = 0;
};

} // namespace velmora
