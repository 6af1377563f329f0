#include "platform/qt/dialog_widget.h"

#include "platform/dialog.h"
#include "platform/drop_files.h"
#include "platform/menu.h"
#include "platform/translation/traditional_chinese_look.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QShortcut>
#include <QUrl>

namespace velmora {

DialogWidget::DialogWidget(CDialog& dialog, QWidget* owner, Qt::WindowFlags flags)
    : QDialog(owner, flags), dialog_(dialog) {
    setSizeGripEnabled(false);
    // The window menu stand-in: Alt+Space, as on the classic system.
    auto* shortcut = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Space), this);
    QObject::connect(shortcut, &QShortcut::activated, this,
                     [this] { showSystemMenu(mapToGlobal(QPoint(0, 0))); });
}

void DialogWidget::showSystemMenu(const QPoint& globalPosition) {
    CMenu* systemMenu = dialog_.GetSystemMenu(FALSE);
    if (systemMenu == nullptr) {
        return;
    }
    systemMenu->EnableMenuItem(SC_RESTORE, isMinimized() ? MF_STRING : MF_GRAYED);
    useTraditionalChineseFace(); // opened from the keyboard, no context menu event came first
    QMenu menu(this);
    for (const MenuItem& item : systemMenu->items()) {
        if ((item.flags & MF_SEPARATOR) != 0) {
            menu.addSeparator();
            continue;
        }
        QAction* action = menu.addAction(QString::fromStdString(item.text));
        action->setData(item.id);
        action->setEnabled((item.flags & (MF_GRAYED | MF_DISABLED)) == 0);
    }
    if (const QAction* chosen = menu.exec(globalPosition)) {
        dialog_.SendMessage(WM_SYSCOMMAND, chosen->data().toUInt(), 0);
    }
}

void DialogWidget::keyPressEvent(QKeyEvent* event) {
    const auto modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (modifiers == Qt::NoModifier) {
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            dialog_.pressEnter();
            return;
        case Qt::Key_Escape:
            dialog_.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
            return;
        default:
            break;
        }
    }
    QWidget::keyPressEvent(event);
}

void DialogWidget::closeEvent(QCloseEvent* event) {
    // The close box is a system command; closing happens through the cancel command.
    event->ignore();
    dialog_.SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
}

void DialogWidget::contextMenuEvent(QContextMenuEvent* event) {
    showSystemMenu(event->globalPos());
}

void DialogWidget::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) {
        event->acceptProposedAction();
    }
}

void DialogWidget::dropEvent(QDropEvent* event) {
    DropData drop;
    for (const QUrl& url : event->mimeData()->urls()) {
        drop.files.push_back(url.isLocalFile() ? url.toLocalFile().toStdString()
                                               : url.toString().toStdString());
    }
    event->acceptProposedAction();
    dialog_.SendMessage(WM_DROPFILES, reinterpret_cast<WPARAM>(&drop), 0);
}

void DialogWidget::paintEvent(QPaintEvent* event) {
    if (!dialog_.paintThroughTable()) {
        QDialog::paintEvent(event);
    }
}

} // namespace velmora
