#pragma once

#include "platform/api/message_box.h"
#include "platform/api/program_launcher.h"

#include <string>
#include <utility>
#include <vector>

namespace velmora::test {

// Records every box and answers it with OK (IDOK) at once.
class RecordingMessageBox final : public MessageBoxService {
public:
    int AfxMessageBox(const std::string& text, UINT type) override {
        shown.emplace_back(text, type);
        return 1;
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

// Records every command line with its show mode and answers with `result`.
class RecordingLauncher final : public ProgramLauncher {
public:
    UINT WinExec(const std::string& commandLine, UINT showMode) override {
        launches.emplace_back(commandLine, showMode);
        return result;
    }
    UINT result = 33;
    std::vector<std::pair<std::string, UINT>> launches;
};

} // namespace velmora::test
