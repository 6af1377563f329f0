#pragma once

#include "platform/api/win.h"

#include <string>
#include <string_view>

class QWidget;

namespace velmora {

class CDialog;
class CDC;

struct DRAWITEMSTRUCT {
    UINT itemState = 0; // ODS_ bits
    CDC* pDC = nullptr;
    RECT rcItem;
};

// A window or control; m_hWnd is the Qt widget behind it, or null when it has none.
class CWnd {
public:
    CWnd() = default;
    virtual ~CWnd();
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    QWidget* m_hWnd = nullptr;
    int GetDlgCtrlID() const { return controlId_; }

    // Returns whether the window was disabled before.
    BOOL EnableWindow(BOOL enable = TRUE);
    BOOL IsWindowEnabled() const;
    void SetWindowText(std::string_view text);
    std::string GetWindowText() const;
    void SetFocus();
    BOOL IsIconic() const;
    void GetClientRect(RECT* rect) const;

    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
        return WindowProc(message, wParam, lParam);
    }

    // Owner-drawn controls paint through this.
    virtual void DrawItem(DRAWITEMSTRUCT* drawItem);

protected:
    // Check-box and list messages for controls; dialogs dispatch their message table.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);

private:
    friend class CDialog;
    int controlId_ = 0;
    CDialog* subclassedBy_ = nullptr; // set while this object stands for a dialog's control
};

} // namespace velmora
