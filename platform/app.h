#pragma once

#include "platform/dialog.h"

#include <string>

namespace velmora {

// The application object; exactly one exists. It creates no Qt object itself, so it may
// live in static storage.
class CWinApp {
public:
    explicit CWinApp(const char* appName = nullptr)
        : m_pszAppName(appName != nullptr ? appName : "") {}
    virtual ~CWinApp() = default;
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    // FALSE ends the application without a message loop of its own.
    virtual BOOL InitInstance() { return FALSE; }
    virtual int ExitInstance() { return 0; }

    CWnd* m_pMainWnd = nullptr;
    // The title; the executable's name without extension unless the application names one.
    std::string m_pszAppName;
};

// The entry: makes the Qt application, sets the title, runs InitInstance.
int AfxWinMain(CWinApp& app, int argc, char** argv);

// The real message box: modal, owned by the running dialog, captioned with the title.
class QtMessageBoxService final : public MessageBoxService {
public:
    explicit QtMessageBoxService(const CWinApp& app) : app_(app) {}
    int AfxMessageBox(const std::string& text, UINT type) override;

private:
    const CWinApp& app_;
};

// The real file dialog.
class QtFileDialogService final : public FileDialogService {
public:
    std::optional<std::string> run(const FileDialogRequest& request) override;
};

} // namespace velmora
