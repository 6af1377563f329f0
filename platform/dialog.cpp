#include "platform/dialog.h"

#include "platform/dialog_widget.h"
#include "resources/resource_ids.h"
#include "resources/resources.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <charconv>
#include <limits>

namespace velmora {
namespace {

using res::ControlClass;

// The owner a window gets when none is given: the running modal dialog, else the
// active window.
QWidget* safeOwner() {
    if (QWidget* modal = QApplication::activeModalWidget()) {
        return modal;
    }
    return QApplication::activeWindow();
}

// Texts stay readable where the installed face is wider than the one the template was
// laid out with: a label or check box grows to fit, away from its alignment edge.
QRect fitText(const QWidget* widget, QRect geometry, std::uint32_t style) {
    if (qobject_cast<const QLabel*>(widget) == nullptr &&
        qobject_cast<const QCheckBox*>(widget) == nullptr) {
        return geometry;
    }
    const auto* label = qobject_cast<const QLabel*>(widget);
    const int needed = widget->sizeHint().width();
    if (needed <= geometry.width() || (label != nullptr && label->wordWrap())) {
        return geometry;
    }
    if (label != nullptr && (style & res::SS_TYPEMASK) == res::SS_RIGHT) {
        geometry.setLeft(geometry.right() + 1 - needed);
    } else {
        geometry.setWidth(needed);
    }
    return geometry;
}

Qt::Alignment staticAlignment(std::uint32_t style) {
    switch (style & res::SS_TYPEMASK) {
    case res::SS_CENTER:
        return Qt::AlignHCenter | Qt::AlignTop;
    case res::SS_RIGHT:
        return Qt::AlignRight | Qt::AlignTop;
    default:
        return Qt::AlignLeft | Qt::AlignTop;
    }
}

QString qtext(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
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
    const std::uint32_t style = template_->style;
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint;
    if ((style & res::WS_CAPTION) == res::WS_CAPTION) {
        flags |= Qt::WindowTitleHint;
    }
    if ((style & res::WS_SYSMENU) != 0) {
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    }
    if ((style & res::WS_MINIMIZEBOX) != 0) {
        flags |= Qt::WindowMinimizeButtonHint;
    }
    QWidget* owner = parent_ != nullptr ? parent_->m_hWnd : safeOwner();
    widget_ = new DialogWidget(*this, owner, flags);
    m_hWnd = widget_;
    ended_ = false;
    modalResult_ = -1;

    const QFont font = dialogFont(*template_);
    widget_->setFont(font);
    const DialogBaseUnits units = dialogBaseUnits(font);
    widget_->setWindowTitle(qtext(template_->caption));
    widget_->setFixedSize(units.toPixelsX(template_->cx), units.toPixelsY(template_->cy));
    widget_->move(units.toPixelsX(template_->x), units.toPixelsY(template_->y));
    widget_->setAcceptDrops((template_->exStyle & res::WS_EX_ACCEPTFILES) != 0);

    QWidget* previousTabStop = nullptr;
    std::vector<QWidget*> frames;
    for (const res::ControlTemplate& control : template_->controls) {
        const std::uint32_t type = control.style & res::BS_TYPEMASK;
        const QRect geometry(units.toPixelsX(control.x), units.toPixelsY(control.y),
                             units.toPixelsX(control.cx), units.toPixelsY(control.cy));
        QWidget* widget = nullptr;
        const int id = control.id;
        switch (control.windowClass) {
        case ControlClass::Button:
            if (type == res::BS_GROUPBOX) {
                auto* frame = new QGroupBox(qtext(control.text), widget_);
                // Frames lie beneath the controls they surround and never take a click.
                frame->setAttribute(Qt::WA_TransparentForMouseEvents);
                frames.push_back(frame);
                widget = frame;
            } else if (type == res::BS_AUTOCHECKBOX) {
                auto* box = new QCheckBox(qtext(control.text), widget_);
                QObject::connect(box, &QCheckBox::clicked, widget_,
                                 [this, id] { notifyFromControl(id, BN_CLICKED); });
                widget = box;
            } else if (type == res::BS_OWNERDRAW) {
                auto* button = new OwnerDrawButton(widget_);
                QObject::connect(button, &QAbstractButton::clicked, widget_,
                                 [this, id] { notifyFromControl(id, BN_CLICKED); });
                widget = button;
            } else {
                auto* button = new QPushButton(qtext(control.text), widget_);
                button->setAutoDefault(false);
                button->setDefault(type == res::BS_DEFPUSHBUTTON);
                QObject::connect(button, &QPushButton::clicked, widget_,
                                 [this, id] { notifyFromControl(id, BN_CLICKED); });
                widget = button;
            }
            break;
        case ControlClass::Edit: {
            auto* edit = new QLineEdit(widget_);
            edit->setMaxLength(32767);
            // Dropped files belong to the dialog, as in the classic edit control.
            edit->setAcceptDrops(false);
            QObject::connect(edit, &QLineEdit::textChanged, widget_,
                             [this, id] { notifyFromControl(id, EN_CHANGE); });
            widget = edit;
            break;
        }
        case ControlClass::ComboBox: {
            auto* list = new QComboBox(widget_);
            QObject::connect(list, &QComboBox::activated, widget_,
                             [this, id] { notifyFromControl(id, CBN_SELCHANGE); });
            const int itemHeight = std::max(1, QFontMetrics(font).height() + 2);
            const int fieldHeight = std::min(list->sizeHint().height(), units.toPixelsY(14));
            list->setMaxVisibleItems(std::max(1, (geometry.height() - fieldHeight) / itemHeight));
            widget = list;
            // The template's height includes the dropped part.
            widget->setGeometry(geometry.x(), geometry.y(), geometry.width(), fieldHeight);
            break;
        }
        case ControlClass::Static: {
            auto* label = new QLabel(widget_);
            if ((control.style & res::SS_TYPEMASK) == res::SS_ICON) {
                const res::IconResource* icon = res::findIcon(control.imageId);
                if (icon != nullptr && !icon->images.empty()) {
                    label->setPixmap(pixmapFromImage(icon->images.front()));
                }
                // An icon static takes the size of its icon.
                label->setGeometry(geometry.x(), geometry.y(), 32, 32);
            } else {
                label->setText(qtext(control.text));
                label->setTextFormat(Qt::PlainText);
                label->setAlignment(staticAlignment(control.style));
                label->setWordWrap(control.text.find('\n') != std::string_view::npos);
            }
            widget = label;
            break;
        }
        }
        const bool sizesItself = control.windowClass == ControlClass::ComboBox ||
                                 (control.windowClass == ControlClass::Static &&
                                  (control.style & res::SS_TYPEMASK) == res::SS_ICON);
        if (!sizesItself) {
            widget->setGeometry(fitText(widget, geometry, control.style));
        }
        widget->setEnabled((control.style & res::WS_DISABLED) == 0);
        widget->setVisible((control.style & res::WS_VISIBLE) != 0);
        if ((control.style & res::WS_TABSTOP) != 0) {
            widget->setFocusPolicy(Qt::StrongFocus);
            if (previousTabStop != nullptr) {
                QWidget::setTabOrder(previousTabStop, widget);
            }
            previousTabStop = widget;
        } else {
            widget->setFocusPolicy(Qt::NoFocus);
        }
        if (id != res::kNoNumber && controls_.find(id) == controls_.end()) {
            auto wrapper = std::make_unique<CWnd>();
            wrapper->m_hWnd = widget;
            wrapper->controlId_ = id;
            controls_[id] = wrapper.get();
            ownedControls_.push_back(std::move(wrapper));
        }
    }
    for (QWidget* frame : frames) {
        frame->lower();
    }
    resetSystemMenu();
    return true;
}

void CDialog::resetSystemMenu() {
    systemMenu_.RemoveAll();
    systemMenu_.AppendMenu(MF_STRING | MF_GRAYED, SC_RESTORE, "還原(&R)");
    systemMenu_.AppendMenu(MF_STRING, SC_MOVE, "移動(&M)");
    if ((template_->style & res::WS_MINIMIZEBOX) != 0) {
        systemMenu_.AppendMenu(MF_STRING, SC_MINIMIZE, "最小化(&N)");
    }
    systemMenu_.AppendMenu(MF_SEPARATOR);
    systemMenu_.AppendMenu(MF_STRING, SC_CLOSE, "關閉(&C)\tAlt+F4");
}

void CDialog::focusFirstTabStop() {
    for (const res::ControlTemplate& control : template_->controls) {
        if ((control.style & res::WS_TABSTOP) == 0 || control.id == res::kNoNumber) {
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
    for (const MessageEntry& entry : GetMessageMap()) {
        if (entry.message != message) {
            continue;
        }
        if (message == WM_COMMAND &&
            (entry.code != HIWORD(wParam) || entry.id != static_cast<int>(LOWORD(wParam)))) {
            continue;
        }
        return entry.handler(*this, wParam, lParam);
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
        if (control.windowClass == ControlClass::Button &&
            (control.style & res::BS_TYPEMASK) == res::BS_DEFPUSHBUTTON) {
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
    const auto map = GetMessageMap();
    const bool handled = std::ranges::any_of(
        map, [](const MessageEntry& entry) { return entry.message == WM_PAINT; });
    if (handled) {
        SendMessage(WM_PAINT, 0, 0);
    }
    return handled;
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

// ---- data exchange ----

// Once the exchange has failed there is no control to work on, so every routine stops there.
CWnd* CDataExchange::PrepareCtrl(int id) {
    if (failed_) {
        return nullptr;
    }
    m_idLastControl = id;
    m_bEditLastControl = false;
    return m_pDlgWnd->GetDlgItem(id);
}

CWnd* CDataExchange::PrepareEditCtrl(int id) {
    if (failed_) {
        return nullptr;
    }
    CWnd* control = PrepareCtrl(id);
    m_bEditLastControl = true;
    return control;
}

void CDataExchange::Fail() {
    failed_ = true;
    CWnd* control = m_pDlgWnd->GetDlgItem(m_idLastControl);
    if (control == nullptr || control->m_hWnd == nullptr) {
        return;
    }
    control->SetFocus();
    if (auto* edit = qobject_cast<QLineEdit*>(control->m_hWnd);
        edit != nullptr && m_bEditLastControl) {
        edit->selectAll();
    }
}

namespace {

std::string_view trimBlanks(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

template <typename T>
std::optional<T> parseInteger(std::string_view text, bool minusAllowed) {
    text = trimBlanks(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || (minusAllowed && text.front() == '-'))) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    std::uint64_t magnitude = 0;
    for (char c : text) {
        magnitude = magnitude * 10 + static_cast<std::uint64_t>(c - '0');
        if (magnitude > std::uint64_t{1} << 32) {
            return std::nullopt;
        }
    }
    const std::int64_t value =
        negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
    if (value < std::numeric_limits<T>::min() || value > std::numeric_limits<T>::max()) {
        return std::nullopt;
    }
    return static_cast<T>(value);
}

template <typename T>
void exchangeInteger(CDataExchange* pDX, int id, T& value, const std::string& rejection) {
    CWnd* control = pDX->PrepareEditCtrl(id);
    if (control == nullptr) {
        return;
    }
    if (pDX->m_bSaveAndValidate != FALSE) {
        const auto parsed = parseInteger<T>(control->GetWindowText(), std::is_signed_v<T>);
        if (!parsed) {
            pDX->m_pDlgWnd->AfxMessageBox(rejection, MB_ICONEXCLAMATION);
            pDX->Fail();
            return;
        }
        value = *parsed;
    } else {
        const std::string text = std::to_string(value);
        if (control->GetWindowText() != text) {
            control->SetWindowText(text);
        }
    }
}

} // namespace

std::optional<std::int32_t> parseSigned32(std::string_view text) {
    return parseInteger<std::int32_t>(text, true);
}

std::optional<std::uint32_t> parseUnsigned32(std::string_view text) {
    return parseInteger<std::uint32_t>(text, false);
}

std::string notSignedIntegerMessage() {
    return "請輸入一個整數（-2147483648 到 2147483647）。";
}

std::string notUnsignedIntegerMessage() {
    return "請輸入一個不帶負號的整數（0 到 4294967295）。";
}

std::string outOfRangeMessage(std::uint32_t minimum, std::uint32_t maximum) {
    return "請輸入介於 " + std::to_string(minimum) + " 和 " + std::to_string(maximum) +
           " 之間的整數。";
}

void DDX_Text(CDataExchange* pDX, int id, std::string& value) {
    CWnd* control = pDX->PrepareEditCtrl(id);
    if (control == nullptr) {
        return;
    }
    if (pDX->m_bSaveAndValidate != FALSE) {
        value = control->GetWindowText();
    } else if (control->GetWindowText() != value) {
        control->SetWindowText(value);
    }
}

void DDX_Text(CDataExchange* pDX, int id, std::int32_t& value) {
    exchangeInteger(pDX, id, value, notSignedIntegerMessage());
}

void DDX_Text(CDataExchange* pDX, int id, std::uint32_t& value) {
    exchangeInteger(pDX, id, value, notUnsignedIntegerMessage());
}

void DDX_Check(CDataExchange* pDX, int id, std::int32_t& value) {
    CWnd* control = pDX->PrepareCtrl(id);
    if (control == nullptr) {
        return;
    }
    if (pDX->m_bSaveAndValidate != FALSE) {
        value = static_cast<std::int32_t>(control->SendMessage(BM_GETCHECK));
    } else {
        control->SendMessage(BM_SETCHECK, value != 0 ? BST_CHECKED : BST_UNCHECKED);
    }
}

void DDX_CBIndex(CDataExchange* pDX, int id, std::int32_t& value) {
    CWnd* control = pDX->PrepareCtrl(id);
    if (control == nullptr) {
        return;
    }
    if (pDX->m_bSaveAndValidate != FALSE) {
        value = static_cast<std::int32_t>(control->SendMessage(CB_GETCURSEL));
    } else {
        control->SendMessage(CB_SETCURSEL, static_cast<WPARAM>(static_cast<std::intptr_t>(value)));
    }
}

void DDV_MinMaxUInt(CDataExchange* pDX, std::uint32_t value, std::uint32_t minimum,
                    std::uint32_t maximum) {
    if (pDX->failed() || pDX->m_bSaveAndValidate == FALSE) {
        return;
    }
    if (value < minimum || value > maximum) {
        pDX->m_pDlgWnd->AfxMessageBox(outOfRangeMessage(minimum, maximum), MB_ICONEXCLAMATION);
        pDX->Fail();
    }
}

// ---- bitmap button ----

CBitmapButton::~CBitmapButton() = default;

BOOL CBitmapButton::LoadBitmaps(const char* normal, const char* selected, const char* focused,
                                const char* disabled) {
    const auto load = [](const char* name) {
        return name != nullptr ? res::findBitmap(name) : nullptr;
    };
    bitmap_ = load(normal);
    bitmapSel_ = load(selected);
    bitmapFocus_ = load(focused);
    bitmapDisabled_ = load(disabled);
    if (m_hWnd != nullptr) {
        m_hWnd->update();
    }
    return bitmap_ != nullptr ? TRUE : FALSE;
}

BOOL CBitmapButton::SubclassDlgItem(int id, CDialog* parent) {
    if (parent == nullptr || parent->GetDlgItem(id) == nullptr) {
        return FALSE;
    }
    auto* button = dynamic_cast<OwnerDrawButton*>(parent->GetDlgItem(id)->m_hWnd);
    if (button == nullptr) {
        return FALSE;
    }
    parent->attachControl(id, this);
    button->setOwner(this);
    return TRUE;
}

void CBitmapButton::DrawItem(DRAWITEMSTRUCT* drawItem) {
    // Missing state images fall back to the normal one.
    const res::BitmapResource* chosen = bitmap_;
    if ((drawItem->itemState & ODS_SELECTED) != 0 && bitmapSel_ != nullptr) {
        chosen = bitmapSel_;
    } else if ((drawItem->itemState & ODS_FOCUS) != 0 && bitmapFocus_ != nullptr) {
        chosen = bitmapFocus_;
    } else if ((drawItem->itemState & ODS_DISABLED) != 0 && bitmapDisabled_ != nullptr) {
        chosen = bitmapDisabled_;
    }
    QPainter* painter = drawItem->pDC != nullptr ? drawItem->pDC->GetSafeHdc() : nullptr;
    if (chosen == nullptr || painter == nullptr) {
        return;
    }
    const RECT& r = drawItem->rcItem;
    painter->save();
    painter->setClipRect(QRect(r.left, r.top, r.right - r.left, r.bottom - r.top));
    painter->drawPixmap(r.left, r.top, pixmapFromImage(chosen->image));
    painter->restore();
}

// ---- file dialog ----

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
