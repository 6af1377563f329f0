/*
 * Shows a modal Qt message box: the type bits choose the icon, and the application's name is the
 * caption. exec() blocks until the user closes the box, and the answer is IDOK however that
 * happens.
 */
#include "platform/qt/message_box_service.h"

#include "platform/app.h"
#include "platform/translation/traditional_chinese_look.h"

#include <QApplication>
#include <QMessageBox>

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
    case MB_ICONHAND:
        return QMessageBox::Critical;
    case MB_ICONQUESTION:
        return QMessageBox::Question;
    case MB_ICONASTERISK:
        return QMessageBox::Information;
    default:
        // A box that names no icon gets the exclamation mark.
        return QMessageBox::Warning;
    }
}

} // namespace

int QtMessageBoxService::AfxMessageBox(const std::string& text, UINT type) {
    // Comes before the box is built, so that the box starts with this font.
    useTraditionalChineseFace();
    QMessageBox box(iconOf(type), QString::fromStdString(app_.m_strAppName),
                    QString::fromStdString(text), QMessageBox::Ok, messageOwner(app_));
    // Otherwise Qt could take a text with angle brackets for rich text.
    box.setTextFormat(Qt::PlainText);
    box.exec();
    return IDOK;
}

} // namespace velmora
