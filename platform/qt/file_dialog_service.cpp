#include "platform/qt/file_dialog_service.h"

#include "platform/translation/traditional_chinese_look.h"
#include "platform/wnd.h"

#include <QApplication>
#include <QFileDialog>

namespace velmora {
namespace {

// Classic filters name every file "*.*"; here that is "*".
QString qtFilter(const FileFilter& filter) {
    QStringList patterns;
    for (const QString& pattern :
         QString::fromStdString(filter.pattern).split(u';', Qt::SkipEmptyParts)) {
        const QString trimmed = pattern.trimmed();
        patterns << (trimmed == QStringLiteral("*.*") ? QStringLiteral("*") : trimmed);
    }
    return QStringLiteral("%1 (%2)").arg(QString::fromStdString(filter.name), patterns.join(u' '));
}

} // namespace

std::optional<std::string> QtFileDialogService::run(const FileDialogRequest& request) {
    useTraditionalChineseFace();
    QWidget* owner =
        request.owner != nullptr ? request.owner->m_hWnd : QApplication::activeModalWidget();
    QFileDialog dialog(owner);
    dialog.setAcceptMode(request.open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dialog.setFileMode(request.open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    QStringList filters;
    for (const FileFilter& filter : request.filters) {
        filters << qtFilter(filter);
    }
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        dialog.selectNameFilter(filters.front());
    }
    if (!request.defaultExtension.empty()) {
        dialog.setDefaultSuffix(QString::fromStdString(request.defaultExtension));
    }
    if (!request.fileName.empty()) {
        dialog.selectFile(QString::fromStdString(request.fileName));
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().front().toStdString();
}

} // namespace velmora
