#pragma once

#include "platform/api/win.h"

#include <string>
#include <vector>

namespace velmora {

// The data of one drop; the dialog layer owns it for the duration of WM_DROPFILES.
struct DropData {
    std::vector<std::string> files;
    bool released = false;
};
using HDROP = DropData*;
// With index 0xFFFFFFFF the number of files; otherwise copies that file's name.
UINT DragQueryFile(HDROP drop, UINT index, std::string* name);
void DragFinish(HDROP drop);

} // namespace velmora
