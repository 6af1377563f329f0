#include "app/converter_app.h"

#include "window/converter_window.h"

namespace velmora {

// No name of its own: the title is the executable's name.
ConverterApp::ConverterApp() : CWinApp(nullptr) {}

BOOL ConverterApp::InitInstance() {
    ConverterWindow window(services_, launcher_);
    m_pMainWnd = &window;
    window.DoModal();
    m_pMainWnd = nullptr;
    return FALSE;
}

} // namespace velmora
