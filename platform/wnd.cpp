#include "platform/wnd.h"

#include "platform/dialog.h"
#include "platform/dialog_widget.h"
#include "resources/resources.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QPainter>
#include <QWidget>

namespace velmora {

CWnd::~CWnd() {
    if (subclassedBy_ != nullptr) {
        subclassedBy_->detachControl(this);
    }
}

BOOL CWnd::EnableWindow(BOOL enable) {
    if (m_hWnd == nullptr) {
        return FALSE;
    }
    const BOOL wasDisabled = m_hWnd->isEnabled() ? FALSE : TRUE;
    m_hWnd->setEnabled(enable != FALSE);
    return wasDisabled;
}

BOOL CWnd::IsWindowEnabled() const {
    return m_hWnd != nullptr && m_hWnd->isEnabled();
}

void CWnd::SetWindowText(std::string_view text) {
    const QString qtext = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    if (auto* edit = qobject_cast<QLineEdit*>(m_hWnd)) {
        edit->setText(qtext);
    } else if (auto* button = qobject_cast<QAbstractButton*>(m_hWnd)) {
        button->setText(qtext);
    } else if (m_hWnd != nullptr) {
        m_hWnd->setWindowTitle(qtext);
    }
}

std::string CWnd::GetWindowText() const {
    if (auto* edit = qobject_cast<QLineEdit*>(m_hWnd)) {
        return edit->text().toStdString();
    }
    if (auto* button = qobject_cast<QAbstractButton*>(m_hWnd)) {
        return button->text().toStdString();
    }
    return m_hWnd != nullptr ? m_hWnd->windowTitle().toStdString() : std::string{};
}

void CWnd::SetFocus() {
    if (m_hWnd != nullptr) {
        m_hWnd->setFocus(Qt::OtherFocusReason);
    }
}

BOOL CWnd::IsIconic() const {
    return m_hWnd != nullptr && m_hWnd->isMinimized();
}

void CWnd::GetClientRect(RECT* rect) const {
    *rect = RECT{};
    if (m_hWnd != nullptr) {
        rect->right = m_hWnd->width();
        rect->bottom = m_hWnd->height();
    }
}

void CWnd::DrawItem(DRAWITEMSTRUCT*) {}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (auto* button = qobject_cast<QAbstractButton*>(m_hWnd)) {
        if (message == BM_GETCHECK) {
            return button->isChecked() ? BST_CHECKED : BST_UNCHECKED;
        }
        if (message == BM_SETCHECK) {
            button->setChecked(wParam != 0);
        }
        return 0;
    }
    auto* list = qobject_cast<QComboBox*>(m_hWnd);
    if (list == nullptr) {
        return 0;
    }
    switch (message) {
    case CB_RESETCONTENT:
        list->clear();
        return 0;
    case CB_ADDSTRING: {
        const bool wasEmpty = list->count() == 0;
        list->addItem(QString::fromUtf8(reinterpret_cast<const char*>(lParam)));
        // A classic list selects nothing when its first item arrives.
        if (wasEmpty) {
            list->setCurrentIndex(-1);
        }
        return list->count() - 1;
    }
    case CB_GETCOUNT:
        return list->count();
    case CB_GETCURSEL:
        return list->currentIndex();
    case CB_SETCURSEL: {
        const auto index = static_cast<int>(static_cast<std::intptr_t>(wParam));
        if (index < 0 || index >= list->count()) {
            list->setCurrentIndex(-1);
            return CB_ERR;
        }
        list->setCurrentIndex(index);
        return index;
    }
    default:
        return 0;
    }
}

BOOL CMenu::AppendMenu(UINT flags, UINT_PTR id, const char* text) {
    items_.push_back(MenuItem{flags, (flags & MF_SEPARATOR) != 0 ? 0 : static_cast<UINT>(id),
                              text != nullptr ? std::string(text) : std::string{}});
    return TRUE;
}

UINT CMenu::GetMenuItemID(int position) const {
    if (position < 0 || position >= GetMenuItemCount()) {
        return static_cast<UINT>(-1);
    }
    return items_[static_cast<std::size_t>(position)].id;
}

std::string CMenu::GetMenuString(int position) const {
    if (position < 0 || position >= GetMenuItemCount()) {
        return {};
    }
    return items_[static_cast<std::size_t>(position)].text;
}

UINT CMenu::GetMenuState(int position) const {
    if (position < 0 || position >= GetMenuItemCount()) {
        return static_cast<UINT>(-1);
    }
    return items_[static_cast<std::size_t>(position)].flags;
}

void CMenu::EnableMenuItem(UINT id, UINT enable) {
    for (auto& item : items_) {
        if ((item.flags & MF_SEPARATOR) == 0 && item.id == id) {
            item.flags = (item.flags & ~(MF_GRAYED | MF_DISABLED)) | enable;
        }
    }
}

BOOL CDC::DrawIcon(int x, int y, HICON icon) {
    if (painter_ == nullptr || icon == nullptr || icon->images.empty()) {
        return FALSE;
    }
    painter_->drawPixmap(x, y, pixmapFromImage(icon->images.front()));
    return TRUE;
}

CPaintDC::CPaintDC(CWnd* window)
    : CDC(nullptr), ownPainter_(std::make_unique<QPainter>(window->m_hWnd)) {
    painter_ = ownPainter_.get();
}

CPaintDC::~CPaintDC() = default;

HICON LoadIcon(int resourceId) {
    return res::findIcon(resourceId);
}

int GetSystemMetrics(int index) {
    switch (index) {
    case SM_CXICON:
    case SM_CYICON:
        return 32;
    default:
        return 0;
    }
}

UINT DragQueryFile(HDROP drop, UINT index, std::string* name) {
    if (drop == nullptr) {
        return 0;
    }
    if (index == 0xFFFFFFFF) {
        return static_cast<UINT>(drop->files.size());
    }
    if (index >= drop->files.size()) {
        return 0;
    }
    if (name != nullptr) {
        *name = drop->files[index];
    }
    return static_cast<UINT>(drop->files[index].size());
}

void DragFinish(HDROP drop) {
    if (drop != nullptr) {
        drop->files.clear();
        drop->released = true;
    }
}

} // namespace velmora
