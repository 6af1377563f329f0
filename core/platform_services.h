#pragma once

#include <string>

namespace velmora {

using UINT = unsigned int;

// Message box types, as the start sequence asks for them.
inline constexpr UINT MB_OK = 0x00;
inline constexpr UINT MB_ICONEXCLAMATION = 0x30;
inline constexpr UINT MB_ICONMASK = 0xF0;

inline constexpr UINT SW_SHOW = 5;

// The modal message box; the window plugs in the real one, tests a recorder.
class MessageBoxService {
public:
    virtual ~MessageBoxService() = default;
    virtual int AfxMessageBox(const std::string& text, UINT type) = 0;
};

// Starts a program from a command line and returns at once: 32 or more on success,
// otherwise 0..31 as the classic launcher did (2/3 not found, 11 bad format).
class ProgramLauncher {
public:
    virtual ~ProgramLauncher() = default;
    virtual UINT WinExec(const std::string& commandLine, UINT showMode) = 0;
};

} // namespace velmora
