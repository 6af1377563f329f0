#pragma once

#include "platform/api/win.h"

#include <string>

namespace velmora {

// Message box types.
inline constexpr UINT MB_OK = 0x00;
inline constexpr UINT MB_ICONHAND = 0x10;
inline constexpr UINT MB_ICONQUESTION = 0x20;
inline constexpr UINT MB_ICONEXCLAMATION = 0x30;
inline constexpr UINT MB_ICONASTERISK = 0x40;
inline constexpr UINT MB_ICONMASK = 0xF0;

// The modal message box; the application plugs in the real one, tests a recorder.
class MessageBoxService {
public:
    virtual ~MessageBoxService() = default;
    virtual int AfxMessageBox(const std::string& text, UINT type) = 0;
};

} // namespace velmora
