#pragma once

#include "platform/file_dialog.h"

#include <optional>
#include <string>
#include <vector>

namespace velmora::test {

// Answers the file dialog with a fixed path, or cancels when there is none.
class AnsweringFileDialog final : public FileDialogService {
public:
    std::optional<std::string> run(const FileDialogRequest& request) override {
        requests.push_back(request);
        return answer;
    }
    std::optional<std::string> answer;
    std::vector<FileDialogRequest> requests;
};

} // namespace velmora::test
