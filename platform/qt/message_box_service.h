#pragma once

#include "platform/api/message_box.h"

namespace velmora {

class CWinApp;

// The real message box: modal, owned by the running dialog, captioned with the title.
class QtMessageBoxService final : public MessageBoxService {
public:
    explicit QtMessageBoxService(const CWinApp& app) : app_(app) {}
    int AfxMessageBox(const std::string& text, UINT type) override;

private:
    const CWinApp& app_;
};

} // namespace velmora
