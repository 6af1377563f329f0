#pragma once

#include "platform/wnd.h"

#include <string>

namespace velmora {

// The application object; exactly one exists. It creates no Qt object itself, so it may
// live in static storage.
class CWinApp {
public:
    explicit CWinApp(const char* appName = nullptr)
        : m_strAppName(appName != nullptr ? appName : "") {}
    virtual ~CWinApp() = default;
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    // FALSE ends the application without a message loop of its own.
    virtual BOOL InitInstance() { return FALSE; }
    virtual int ExitInstance() { return 0; }

    CWnd* m_pMainWnd = nullptr;
    // The title; the executable's name without extension unless the application names one.
    std::string m_strAppName;
};

// The entry: makes the Qt application, sets the title, runs InitInstance.
int AfxWinMain(CWinApp& app, int argc, char** argv);

} // namespace velmora
