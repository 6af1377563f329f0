#pragma once

#include "platform/api/win.h"

#include <cstdint>
#include <string>

namespace velmora {

class CDialog;
class CWnd;

// The state of one exchange between a dialog's controls and its data.
class CDataExchange {
public:
    CDataExchange(CDialog* dialog, BOOL saveAndValidate)
        : m_pDlgWnd(dialog), m_bSaveAndValidate(saveAndValidate) {}

    CDialog* m_pDlgWnd;
    BOOL m_bSaveAndValidate;
    int m_idLastControl = 0;
    bool m_bEditLastControl = false;

    CWnd* PrepareCtrl(int id);
    CWnd* PrepareEditCtrl(int id);
    // Puts the focus into the last control (selecting an edit's text) and ends the read.
    void Fail();
    bool failed() const { return failed_; }

private:
    bool failed_ = false;
};

// Once an exchange has failed, every further routine of it does nothing.
void DDX_Text(CDataExchange* pDX, int id, std::string& value);
void DDX_Text(CDataExchange* pDX, int id, std::int32_t& value);
void DDX_Text(CDataExchange* pDX, int id, std::uint32_t& value);
void DDX_Check(CDataExchange* pDX, int id, std::int32_t& value);
void DDX_CBIndex(CDataExchange* pDX, int id, std::int32_t& value);
void DDV_MinMaxUInt(CDataExchange* pDX, std::uint32_t value, std::uint32_t minimum,
                    std::uint32_t maximum);

// The exchange's rejection messages.
std::string notSignedIntegerMessage();
std::string notUnsignedIntegerMessage();
std::string outOfRangeMessage(std::uint32_t minimum, std::uint32_t maximum);

} // namespace velmora
