#pragma once

#include "core/posix_launcher.h"
#include "platform/app.h"
#include "platform/qt/file_dialog_service.h"
#include "platform/qt/message_box_service.h"
#include "platform/services.h"

namespace velmora {

// The application: owns the real services and runs the converter window once.
class ConverterApp : public CWinApp {
public:
    ConverterApp();
    BOOL InitInstance() override;

private:
    QtMessageBoxService messageBox_{*this};
    QtFileDialogService fileDialog_;
    PosixLauncher launcher_;
    Services services_{messageBox_, fileDialog_};
};

} // namespace velmora
