#pragma once

#include "platform/menu.h"
#include "platform/message_map.h"
#include "platform/services.h"
#include "platform/wnd.h"

#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace velmora {

namespace res {
struct DialogTemplate;
}

class DialogWidget;
class CDataExchange;

// A modal (or modeless) dialog built from a dialog template at run time.
class CDialog : public CWnd {
public:
    CDialog(int templateId, CWnd* parent, const Services& services);
    ~CDialog() override;

    // Creates the window, initialises it and runs it until EndDialog; -1 when the
    // template cannot be found.
    virtual INT_PTR DoModal();
    // Creates, initialises and shows the window without running it.
    BOOL Create();
    void EndDialog(int result);
    void DestroyWindow();
    int modalResult() const { return modalResult_; }

    BOOL UpdateData(BOOL saveAndValidate = TRUE);
    void CenterWindow(CWnd* alternateOwner = nullptr);
    CWnd* GetDlgItem(int id) const;
    CMenu* GetSystemMenu(BOOL revert);

    const Services& services() const { return services_; }
    int AfxMessageBox(const std::string& text, UINT type = MB_OK) {
        return services_.messageBox.AfxMessageBox(text, type);
    }

protected:
    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    virtual void DoDataExchange(CDataExchange* pDX);
    virtual std::span<const MessageEntry> GetMessageMap() const { return {}; }

    // The platform's default processing of these messages.
    void OnSysCommand(UINT id, LPARAM lParam);
    void OnPaint();

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);

private:
    friend class DialogWidget;
    friend class CWnd;
    friend class CBitmapButton;

    bool createWindow();
    void focusFirstTabStop();
    // Called by the widgets on the user's actions; dropped while an exchange runs.
    void notifyFromControl(int id, UINT code);
    void pressEnter();
    // Runs WM_PAINT through the table; false when the table has no entry for it.
    bool paintThroughTable();
    void attachControl(int id, CWnd* wnd);
    void detachControl(CWnd* wnd);
    void resetSystemMenu();

    int templateId_;
    CWnd* parent_;
    Services services_;
    const res::DialogTemplate* template_ = nullptr;
    DialogWidget* widget_ = nullptr; // owned; deleted by DestroyWindow
    std::map<int, CWnd*> controls_;
    std::vector<std::unique_ptr<CWnd>> ownedControls_;
    CMenu systemMenu_;
    int exchangeDepth_ = 0;
    int modalResult_ = -1;
    bool ended_ = false;
};

} // namespace velmora
