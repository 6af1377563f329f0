#pragma once

#include "platform/win.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QWidget;
class QPainter;

namespace velmora {

namespace res {
struct IconResource;
}

using HICON = const res::IconResource*;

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
    QWidget* GetSafeHwnd() const { return m_hWnd; }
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

struct MenuItem {
    UINT flags;
    UINT id;
    std::string text;
};

// A menu as a list of items; the dialog turns the system menu into a pop-up on demand.
class CMenu {
public:
    BOOL AppendMenu(UINT flags, UINT_PTR id = 0, const char* text = nullptr);
    int GetMenuItemCount() const { return static_cast<int>(items_.size()); }
    // 0 for a separator, like the classic call.
    UINT GetMenuItemID(int position) const;
    std::string GetMenuString(int position) const;
    UINT GetMenuState(int position) const;
    void EnableMenuItem(UINT id, UINT enable);
    const std::vector<MenuItem>& items() const { return items_; }
    void RemoveAll() { items_.clear(); }

private:
    std::vector<MenuItem> items_;
};

// A drawing surface for the duration of one paint.
class CDC {
public:
    explicit CDC(QPainter* painter) : painter_(painter) {}
    QPainter* GetSafeHdc() const { return painter_; }
    BOOL DrawIcon(int x, int y, HICON icon);

protected:
    QPainter* painter_;
};

// Paints a window; only valid while the window handles WM_PAINT.
class CPaintDC : public CDC {
public:
    explicit CPaintDC(CWnd* window);
    ~CPaintDC();
    CPaintDC(const CPaintDC&) = delete;
    CPaintDC& operator=(const CPaintDC&) = delete;

private:
    std::unique_ptr<QPainter> ownPainter_;
};

HICON LoadIcon(int resourceId);
int GetSystemMetrics(int index);

// The data of one drop; the dialog layer owns it for the duration of WM_DROPFILES.
struct DropData {
    std::vector<std::string> files;
    bool released = false;
};
using HDROP = DropData*;
// With index 0xFFFFFFFF the number of files; otherwise copies that file's name.
UINT DragQueryFile(HDROP drop, UINT index, std::string* name);
void DragFinish(HDROP drop);

} // namespace velmora
