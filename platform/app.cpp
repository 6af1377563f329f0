#include "platform/app.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <filesystem>

namespace velmora {
namespace {

QWidget* messageOwner(const CWinApp& app) {
    if (QWidget* modal = QApplication::activeModalWidget()) {
        return modal;
    }
    return app.m_pMainWnd != nullptr ? app.m_pMainWnd->m_hWnd : nullptr;
}

QMessageBox::Icon iconOf(UINT type) {
    switch (type & MB_ICONMASK) {
    case 0x10:
        return QMessageBox::Critical;
    case 0x20:
        return QMessageBox::Question;
    case 0x40:
        return QMessageBox::Information;
    default:
        // A box that names no icon gets the exclamation mark.
        return QMessageBox::Warning;
    }
}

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

int AfxWinMain(CWinApp& app, int argc, char** argv) {
    QApplication application(argc, argv);
    // The look the dialog templates were drawn for: plain frames, small check boxes.
    QApplication::setStyle(QStringLiteral("Windows"));
    if (app.m_pszAppName.empty()) {
        app.m_pszAppName =
            std::filesystem::path(QCoreApplication::applicationFilePath().toStdString())
                .stem()
                .string();
    }
    if (app.InitInstance() != FALSE) {
        QApplication::exec();
    }
    return app.ExitInstance();
}

int QtMessageBoxService::AfxMessageBox(const std::string& text, UINT type) {
    QMessageBox box(iconOf(type), QString::fromStdString(app_.m_pszAppName),
                    QString::fromStdString(text), QMessageBox::Ok, messageOwner(app_));
    box.setTextFormat(Qt::PlainText);
    box.exec();
    return IDOK;
}

std::optional<std::string> QtFileDialogService::run(const FileDialogRequest& request) {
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
