#pragma once

#include "platform/api/message_box.h"

namespace velmora {

class FileDialogService;

// What every dialog reaches beyond itself; the application owns the real ones.
struct Services {
    MessageBoxService& messageBox;
    FileDialogService& fileDialog;
};

} // namespace velmora
