/*
 * Carries the classic window calls over to the Qt widget behind m_hWnd, telling the kinds of
 * control apart with qobject_cast. Without a widget the calls do nothing or answer with zero or an
 * empty text. SendMessage ends in WindowProc, which reads or changes a button or list directly.
 */
#include "platform/wnd.h"

#include "platform/dialog.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QWidget>

namespace velmora {

// Derived parts are already gone here, so detachControl can use only the CWnd part of this object.
CWnd::~CWnd() {
    if (subclassedBy_ != nullptr) {
        subclassedBy_->detachControl(this);
    }
}

BOOL CWnd::EnableWindow(BOOL enable) {
    if (m_hWnd == nullptr) {
        return FALSE;
    }
    // Read before setEnabled overwrites it: enabling a disabled control returns TRUE.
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
    // The origin stays at 0, 0, so right and bottom equal the width and height.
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
            // setChecked does not emit clicked, so a check set by code sends no BN_CLICKED.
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
        // Read before addItem, because Qt makes the first item of an empty list current.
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
        // The signed step restores a -1 sent as WPARAM. It clears the selection and returns
        // CB_ERR, as does index 3 in a list of three.
        const auto index = static_cast<int>(static_cast<std::intptr_t>(wParam));
        if (index < 0 || index >= list->count()) {
            list->setCurrentIndex(-1);
            return CB_ERR;
        }
        // Emits currentIndexChanged but not activated, so no CBN_SELCHANGE follows a choice made
        // by code.
        list->setCurrentIndex(index);
        return index;
    }
    default:
        return 0;
    }
}

} // namespace velmora
