#include "platform/file_dialog.h"

namespace velmora {

std::vector<FileFilter> parseFileFilter(std::string_view filter) {
    std::vector<FileFilter> filters;
    while (!filter.empty()) {
        const auto bar = filter.find('|');
        if (bar == std::string_view::npos || bar == 0) {
            break;
        }
        const std::string_view name = filter.substr(0, bar);
        filter.remove_prefix(bar + 1);
        const auto end = filter.find('|');
        const std::string_view pattern = filter.substr(0, end);
        filters.push_back(FileFilter{std::string(name), std::string(pattern)});
        filter = end == std::string_view::npos ? std::string_view{} : filter.substr(end + 1);
    }
    return filters;
}

CFileDialog::CFileDialog(FileDialogService& service, BOOL openFileDialog,
                         const char* defaultExtension, const char* fileName, DWORD flags,
                         const char* filter, CWnd* parent)
    : service_(service) {
    request_.open = openFileDialog != FALSE;
    request_.defaultExtension = defaultExtension != nullptr ? defaultExtension : "";
    request_.fileName = fileName != nullptr ? fileName : "";
    request_.flags = flags;
    request_.filters = parseFileFilter(filter != nullptr ? filter : "");
    request_.owner = parent;
}

INT_PTR CFileDialog::DoModal() {
    const auto chosen = service_.run(request_);
    if (!chosen) {
        return IDCANCEL;
    }
    pathName_ = *chosen;
    return IDOK;
}

} // namespace velmora
