#pragma once

#include "platform/wnd.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

namespace velmora {

namespace res {
struct DialogTemplate;
struct BitmapResource;
} // namespace res

class DialogWidget;
class CDataExchange;

// The file-open dialog as a replaceable service.
struct FileFilter {
    std::string name;
    std::string pattern; // e.g. "*.avi"; several patterns are separated by ';'
};
struct FileDialogRequest {
    bool open = true;
    std::string defaultExtension;
    std::string fileName;
    DWORD flags = 0;
    std::vector<FileFilter> filters;
    CWnd* owner = nullptr;
};
class FileDialogService {
public:
    virtual ~FileDialogService() = default;
    // The chosen path, or nothing when the user cancelled.
    virtual std::optional<std::string> run(const FileDialogRequest& request) = 0;
};

// What the dialogs reach beyond themselves; the application owns the real ones.
struct Services {
    MessageBoxService& messageBox;
    FileDialogService& fileDialog;
    ProgramLauncher& launcher;
};

// One entry of a static message table.
using MessageHandler = LRESULT (*)(CWnd& target, WPARAM wParam, LPARAM lParam);
struct MessageEntry {
    UINT message;
    UINT code; // notification code for WM_COMMAND
    int id;    // control number for WM_COMMAND
    MessageHandler handler;
};

namespace detail {
template <typename>
struct MemberOf;
template <typename R, typename C, typename... A>
struct MemberOf<R (C::*)(A...)> {
    using type = C;
};

template <auto Handler>
LRESULT callHandler(CWnd& target, WPARAM wParam, LPARAM lParam) {
    using Target = typename MemberOf<decltype(Handler)>::type;
    auto& self = static_cast<Target&>(target);
    if constexpr (std::is_invocable_v<decltype(Handler), Target&, UINT, LPARAM>) {
        (self.*Handler)(static_cast<UINT>(wParam), lParam);
    } else if constexpr (std::is_invocable_v<decltype(Handler), Target&, HDROP>) {
        (self.*Handler)(reinterpret_cast<HDROP>(wParam));
    } else if constexpr (std::is_void_v<std::invoke_result_t<decltype(Handler), Target&>>) {
        (self.*Handler)();
    } else {
        return reinterpret_cast<LRESULT>((self.*Handler)());
    }
    return 0;
}
} // namespace detail

template <auto Handler>
constexpr MessageEntry ON_BN_CLICKED(int id) {
    return {WM_COMMAND, BN_CLICKED, id, &detail::callHandler<Handler>};
}
template <auto Handler>
constexpr MessageEntry ON_EN_CHANGE(int id) {
    return {WM_COMMAND, EN_CHANGE, id, &detail::callHandler<Handler>};
}
template <auto Handler>
constexpr MessageEntry ON_CBN_SELCHANGE(int id) {
    return {WM_COMMAND, CBN_SELCHANGE, id, &detail::callHandler<Handler>};
}
template <auto Handler>
constexpr MessageEntry ON_MESSAGE(UINT message) {
    return {message, 0, 0, &detail::callHandler<Handler>};
}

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

// Integer reading of the exchange: blanks around, an optional sign (minus only when
// signed), decimal digits, within 32 bits.
std::optional<std::int32_t> parseSigned32(std::string_view text);
std::optional<std::uint32_t> parseUnsigned32(std::string_view text);

// The exchange's rejection messages.
std::string notSignedIntegerMessage();
std::string notUnsignedIntegerMessage();
std::string outOfRangeMessage(std::uint32_t minimum, std::uint32_t maximum);

// A button that draws one of up to four bitmaps, unscaled from its top left corner.
class CBitmapButton : public CWnd {
public:
    ~CBitmapButton() override;
    BOOL LoadBitmaps(const char* normal, const char* selected = nullptr,
                     const char* focused = nullptr, const char* disabled = nullptr);
    BOOL SubclassDlgItem(int id, CDialog* parent);
    void DrawItem(DRAWITEMSTRUCT* drawItem) override;

private:
    const res::BitmapResource* bitmap_ = nullptr;
    const res::BitmapResource* bitmapSel_ = nullptr;
    const res::BitmapResource* bitmapFocus_ = nullptr;
    const res::BitmapResource* bitmapDisabled_ = nullptr;
};

// The file dialog; the filter is the classic "name|pattern|...||" text.
class CFileDialog {
public:
    CFileDialog(FileDialogService& service, BOOL openFileDialog,
                const char* defaultExtension = nullptr, const char* fileName = nullptr,
                DWORD flags = OFN_HIDEREADONLY, const char* filter = nullptr,
                CWnd* parent = nullptr);
    INT_PTR DoModal();
    std::string GetPathName() const { return pathName_; }
    const FileDialogRequest& request() const { return request_; }

private:
    FileDialogService& service_;
    FileDialogRequest request_;
    std::string pathName_;
};

std::vector<FileFilter> parseFileFilter(std::string_view filter);

} // namespace velmora
