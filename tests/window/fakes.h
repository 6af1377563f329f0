#pragma once

#include "platform/api/message_box.h"
#include "platform/api/program_launcher.h"
#include "platform/file_dialog.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmora::testing {

// Records every box and answers it with OK at once.
class RecordingMessageBox final : public MessageBoxService {
public:
    int AfxMessageBox(const std::string& text, UINT type) override {
        shown.emplace_back(text, type);
        return IDOK;
    }
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const auto& entry : shown) {
            out.push_back(entry.first);
        }
        return out;
    }
    std::vector<std::pair<std::string, UINT>> shown;
};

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

class RecordingLauncher final : public ProgramLauncher {
public:
    UINT WinExec(const std::string& commandLine, UINT showMode) override {
        launches.emplace_back(commandLine, showMode);
        return result;
    }
    UINT result = 33;
    std::vector<std::pair<std::string, UINT>> launches;
};

} // namespace velmora::testing
