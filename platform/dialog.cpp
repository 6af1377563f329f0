#include "platform/dialog.h"

#include "platform/data_exchange.h"
#include "platform/qt/dialog_widget.h"
#include "platform/qt/owner_draw_button.h"
#include "platform/qt/template_builder.h"
#include "resources/resource_ids.h"
#include "resources/resources.h"

#include <QApplication>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QWindow>
#include <algorithm>

namespace velmora {
namespace {

// The owner a window gets when none is given: the running modal dialog, else the
// active window.
QWidget* safeOwner() {
    if (QWidget* modal = QApplication::activeModalWidget()) {
        return modal;
    }
    return QApplication::activeWindow();
}

} // namespace

CDialog::CDialog(int templateId, CWnd* parent, const Services& services)
    : templateId_(templateId), parent_(parent), services_(services) {}

CDialog::~CDialog() {
    DestroyWindow();
}

bool CDialog::createWindow() {
    if (widget_ != nullptr) {
        return true;
    }
    template_ = res::findDialogTemplate(templateId_);
    if (template_ == nullptr) {
        return false;
    }
    QWidget* owner = parent_ != nullptr ? parent_->m_hWnd : safeOwner();
    widget_ = new DialogWidget(*this, owner, windowFlagsOf(*template_));
    m_hWnd = widget_;
    ended_ = false;
    modalResult_ = -1;
    applyTemplate(*widget_, *template_);
    const auto notify = [this](int id, UINT code) { notifyFromControl(id, code); };
    for (const auto& [id, widget] : buildControls(*widget_, *template_, notify)) {
        auto wrapper = std::make_unique<CWnd>();
        wrapper->m_hWnd = widget;
        wrapper->controlId_ = id;
        controls_[id] = wrapper.get();
        ownedControls_.push_back(std::move(wrapper));
    }
    resetSystemMenu();
    return true;
}

void CDialog::resetSystemMenu() {
    systemMenu_.RemoveAll();
    systemMenu_.AppendMenu(MF_STRING | MF_GRAYED, SC_RESTORE, "還原(&R)");
    systemMenu_.AppendMenu(MF_STRING, SC_MOVE, "移動(&M)");
    if ((template_->style & WS_MINIMIZEBOX) != 0) {
        systemMenu_.AppendMenu(MF_STRING, SC_MINIMIZE, "最小化(&N)");
    }
    systemMenu_.AppendMenu(MF_SEPARATOR);
    systemMenu_.AppendMenu(MF_STRING, SC_CLOSE, "關閉(&C)\tAlt+F4");
}

void CDialog::focusFirstTabStop() {
    for (const res::ControlTemplate& control : template_->controls) {
        if ((control.style & WS_TABSTOP) == 0 || control.id == res::kNoNumber) {
            continue;
        }
        CWnd* item = GetDlgItem(control.id);
        if (item != nullptr && item->m_hWnd->isEnabled()) {
            item->SetFocus();
            return;
        }
    }
}

INT_PTR CDialog::DoModal() {
    if (!createWindow()) {
        return -1;
    }
    widget_->setWindowModality(Qt::ApplicationModal);
    if (OnInitDialog() != FALSE) {
        focusFirstTabStop();
    }
    if (!ended_) {
        widget_->exec();
    }
    const int result = modalResult_;
    DestroyWindow();
    return result;
}

BOOL CDialog::Create() {
    if (!createWindow()) {
        return FALSE;
    }
    const BOOL focusDefault = OnInitDialog();
    widget_->show();
    if (focusDefault != FALSE) {
        focusFirstTabStop();
    }
    return TRUE;
}

void CDialog::EndDialog(int result) {
    modalResult_ = result;
    ended_ = true;
    if (widget_ != nullptr) {
        widget_->done(result);
    }
}

void CDialog::DestroyWindow() {
    if (widget_ == nullptr) {
        return;
    }
    for (auto& [id, wnd] : controls_) {
        if (wnd->subclassedBy_ == this) {
            if (auto* button = dynamic_cast<OwnerDrawButton*>(wnd->m_hWnd)) {
                button->setOwner(nullptr);
            }
            wnd->subclassedBy_ = nullptr;
        }
        wnd->m_hWnd = nullptr;
    }
    controls_.clear();
    ownedControls_.clear();
    delete widget_;
    widget_ = nullptr;
    m_hWnd = nullptr;
}

BOOL CDialog::OnInitDialog() {
    for (const res::ListContents& list : template_->lists) {
        if (CWnd* control = GetDlgItem(list.controlId)) {
            for (std::string_view item : list.items) {
                const std::string text(item);
                control->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
            }
        }
    }
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK() {
    if (UpdateData(TRUE) == FALSE) {
        return;
    }
    EndDialog(IDOK);
}

void CDialog::OnCancel() {
    EndDialog(IDCANCEL);
}

void CDialog::DoDataExchange(CDataExchange*) {}

BOOL CDialog::UpdateData(BOOL saveAndValidate) {
    if (widget_ == nullptr) {
        return FALSE;
    }
    ++exchangeDepth_;
    CDataExchange exchange(this, saveAndValidate);
    DoDataExchange(&exchange);
    --exchangeDepth_;
    return exchange.failed() ? FALSE : TRUE;
}

void CDialog::CenterWindow(CWnd* alternateOwner) {
    if (widget_ == nullptr) {
        return;
    }
    QWidget* owner = alternateOwner != nullptr ? alternateOwner->m_hWnd : widget_->parentWidget();
    QRect area;
    if (owner != nullptr && owner->isVisible() && !owner->isMinimized()) {
        area = owner->frameGeometry();
    } else {
        const QScreen* screen =
            owner != nullptr ? owner->screen() : QGuiApplication::primaryScreen();
        if (screen == nullptr) {
            return;
        }
        area = screen->availableGeometry();
    }
    const QSize size = widget_->frameGeometry().size().expandedTo(widget_->size());
    widget_->move(area.center() - QPoint(size.width() / 2, size.height() / 2));
}

CWnd* CDialog::GetDlgItem(int id) const {
    const auto found = controls_.find(id);
    return found == controls_.end() ? nullptr : found->second;
}

CMenu* CDialog::GetSystemMenu(BOOL revert) {
    if (template_ == nullptr) {
        return nullptr;
    }
    if (revert != FALSE) {
        resetSystemMenu();
        return nullptr;
    }
    return &systemMenu_;
}

void CDialog::OnSysCommand(UINT id, LPARAM lParam) {
    DefWindowProc(WM_SYSCOMMAND, id, lParam);
}

void CDialog::OnPaint() {}

LRESULT CDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (const MessageEntry* entry = findMessageEntry(GetMessageMap(), message, wParam)) {
        return entry->handler(*this, wParam, lParam);
    }
    return DefWindowProc(message, wParam, lParam);
}

LRESULT CDialog::DefWindowProc(UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == IDOK) {
            OnOK();
        } else if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == IDCANCEL) {
            OnCancel();
        }
        return 0;
    case WM_SYSCOMMAND:
        if (widget_ == nullptr) {
            return 0;
        }
        switch (static_cast<UINT>(wParam) & 0xFFF0) {
        case SC_CLOSE:
            SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
            break;
        case SC_MINIMIZE:
            widget_->showMinimized();
            break;
        case SC_RESTORE:
            widget_->showNormal();
            break;
        case SC_MOVE:
            if (QWindow* window = widget_->windowHandle()) {
                window->startSystemMove();
            }
            break;
        default:
            break;
        }
        return 0;
    case WM_ICONERASEBKGND:
        if (auto* painter = reinterpret_cast<QPainter*>(wParam); painter != nullptr && widget_) {
            painter->fillRect(widget_->rect(), widget_->palette().window());
        }
        return 1;
    default:
        return 0;
    }
}

void CDialog::notifyFromControl(int id, UINT code) {
    // A text or state that an exchange writes never runs a handler.
    if (exchangeDepth_ > 0) {
        return;
    }
    SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), static_cast<WORD>(code)), 0);
}

void CDialog::pressEnter() {
    // Enter presses the focused push button, else the default one.
    if (auto* button = qobject_cast<QPushButton*>(QApplication::focusWidget());
        button != nullptr && button->window() == widget_) {
        if (button->isEnabled()) {
            button->click();
        }
        return;
    }
    for (const res::ControlTemplate& control : template_->controls) {
        if (control.windowClass == res::ControlClass::Button &&
            (control.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) {
            CWnd* item = GetDlgItem(control.id);
            if (item != nullptr && item->IsWindowEnabled()) {
                SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(control.id), BN_CLICKED), 0);
            }
            return;
        }
    }
    SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
}

bool CDialog::paintThroughTable() {
    if (findMessageEntry(GetMessageMap(), WM_PAINT, 0) == nullptr) {
        return false;
    }
    SendMessage(WM_PAINT, 0, 0);
    return true;
}

void CDialog::attachControl(int id, CWnd* wnd) {
    auto found = controls_.find(id);
    if (found == controls_.end()) {
        return;
    }
    wnd->m_hWnd = found->second->m_hWnd;
    wnd->controlId_ = id;
    wnd->subclassedBy_ = this;
    found->second = wnd;
}

void CDialog::detachControl(CWnd* wnd) {
    for (auto& [id, control] : controls_) {
        if (control != wnd) {
            continue;
        }
        for (const auto& owned : ownedControls_) {
            if (owned->controlId_ == id) {
                control = owned.get();
            }
        }
        if (auto* button = dynamic_cast<OwnerDrawButton*>(wnd->m_hWnd)) {
            button->setOwner(nullptr);
        }
    }
    wnd->subclassedBy_ = nullptr;
    wnd->m_hWnd = nullptr;
}

} // namespace velmora
