#include "platform/data_exchange.h"

#include "platform/dialog.h"
#include "platform/integer_text.h"

#include <QLineEdit>
#include <string>
#include <type_traits>

namespace velmora {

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

template <typename T>
void exchangeInteger(CDataExchange* pDX, int id, T& value, const std::string& rejection) {
    CWnd* control = pDX->PrepareEditCtrl(id);
    if (control == nullptr) {
        return;
    }
    if (pDX->m_bSaveAndValidate != FALSE) {
        const std::string text = control->GetWindowText();
        std::optional<T> parsed;
        if constexpr (std::is_signed_v<T>) {
            parsed = parseSigned32(text);
        } else {
            parsed = parseUnsigned32(text);
        }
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

} // namespace velmora
