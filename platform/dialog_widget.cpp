#include "platform/dialog_widget.h"

#include "resources/resources.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QShortcut>
#include <QStyleOptionButton>
#include <QUrl>
#include <fontconfig/fontconfig.h>
#include <map>
#include <memory>
#include <mutex>

namespace velmora {

QString resolveFontFamily(std::string_view requested) {
    static std::mutex lock;
    static std::map<std::string, QString, std::less<>> resolved;
    const std::scoped_lock guard(lock);
    if (const auto found = resolved.find(requested); found != resolved.end()) {
        return found->second;
    }
    const std::string family(requested);
    QString result = QString::fromStdString(family);
    const std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> pattern(FcPatternCreate(),
                                                                          &FcPatternDestroy);
    if (pattern) {
        // A Ming face is a serif face; ask for one that covers Traditional Chinese.
        FcPatternAddString(pattern.get(), FC_FAMILY,
                           reinterpret_cast<const FcChar8*>(family.c_str()));
        FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>("serif"));
        FcPatternAddString(pattern.get(), FC_LANG, reinterpret_cast<const FcChar8*>("zh-tw"));
        FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
        FcDefaultSubstitute(pattern.get());
        FcResult matchResult = FcResultNoMatch;
        const std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> match(
            FcFontMatch(nullptr, pattern.get(), &matchResult), &FcPatternDestroy);
        FcChar8* name = nullptr;
        if (match && FcPatternGetString(match.get(), FC_FAMILY, 0, &name) == FcResultMatch) {
            result = QString::fromUtf8(reinterpret_cast<const char*>(name));
        }
    }
    resolved.emplace(family, result);
    return result;
}

QFont dialogFont(const res::DialogTemplate& dialogTemplate) {
    QFont font(resolveFontFamily(dialogTemplate.fontFamily));
    font.setPointSize(dialogTemplate.fontPointSize);
    return font;
}

DialogBaseUnits dialogBaseUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    const int letters = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // The classic rounding of the average letter width.
    return DialogBaseUnits{(letters / 26 + 1) / 2, metrics.height()};
}

QPixmap pixmapFromImage(const res::Image& image) {
    return QPixmap(const_cast<const char* const*>(image.xpm.data()));
}

void OwnerDrawButton::paintEvent(QPaintEvent*) {
    if (owner_ == nullptr) {
        return;
    }
    QPainter painter(this);
    CDC dc(&painter);
    DRAWITEMSTRUCT item;
    item.pDC = &dc;
    item.rcItem = RECT{0, 0, width(), height()};
    item.itemState = (isDown() ? ODS_SELECTED : 0U) | (isEnabled() ? 0U : ODS_DISABLED) |
                     (hasFocus() ? ODS_FOCUS : 0U);
    owner_->DrawItem(&item);
}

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
