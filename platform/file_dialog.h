#pragma once

#include "platform/api/win.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

class CWnd;

// The file-open dialog as a replaceable service.
struct FileFilter {
    std::string name;
    std::string pattern; // e.g. "*.avi"; several patterns are separated by ';'
};
struct FileDialogRequest {
    bool open = true;
    std::string defaultExtension;
    std::string fileName;
    DWORD flags = 0;
    std::vector<FileFilter> filters;
    CWnd* owner = nullptr;
};
class FileDialogService {
public:
    virtual ~FileDialogService() = default;
    // The chosen path, or nothing when the user cancelled.
    virtual std::optional<std::string> run(const FileDialogRequest& request) = 0;
};

// The file dialog; the filter is the classic "name|pattern|...||" text.
class CFileDialog {
public:
    CFileDialog(FileDialogService& service, BOOL openFileDialog,
                const char* defaultExtension = nullptr, const char* fileName = nullptr,
                DWORD flags = OFN_HIDEREADONLY, const char* filter = nullptr,
                CWnd* parent = nullptr);
    INT_PTR DoModal();
    std::string GetPathName() const { return pathName_; }
    const FileDialogRequest& request() const { return request_; }

private:
    FileDialogService& service_;
    FileDialogRequest request_;
    std::string pathName_;
};

std::vector<FileFilter> parseFileFilter(std::string_view filter);

} // namespace velmora
