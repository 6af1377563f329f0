#pragma once

#include "platform/file_dialog.h"

namespace velmora {

// The real file dialog.
class QtFileDialogService final : public FileDialogService {
public:
    std::optional<std::string> run(const FileDialogRequest& request) override;
};

} // namespace velmora
