#include "window/converter_window.h"

#include "core/conversion_start.h"
#include "platform/data_exchange.h"
#include "platform/file_dialog.h"
#include "resources/resource_ids.h"
#include "resources/resources.h"
#include "window/about_box.h"

#include <array>
#include <cstdio>
#include <variant>

namespace velmora {
namespace {

using namespace res;
using S = ConversionSettings;

enum class Exchange { Check, ListPosition, Text };

struct ExchangeStep {
    int control;
    Exchange kind;
    std::variant<std::string S::*, std::int32_t S::*, std::uint32_t S::*> field;
    std::uint32_t maximum = 0; // unsigned fields are checked against 0..maximum
};

// The order decides which values are already read when a later one is rejected.
const std::array kExchangeOrder{
    ExchangeStep{kAudioBitrateList, Exchange::ListPosition, &S::audioBitrateIndex},
    ExchangeStep{kInputPathEdit, Exchange::Text, &S::inputPath},
    ExchangeStep{kIgnoreAviErrorsCheck, Exchange::Check, &S::ignoreAviErrors},
    ExchangeStep{kSystemKbitsEdit, Exchange::Text, &S::systemKbits},
    ExchangeStep{kSystemKbytesEdit, Exchange::Text, &S::systemKbytes},
    ExchangeStep{kClipVideoCheck, Exchange::Check, &S::clipVideo},
    ExchangeStep{kClipWidthEdit, Exchange::Text, &S::clipWidth, kClipMax},
    ExchangeStep{kClipHeightEdit, Exchange::Text, &S::clipHeight, kClipMax},
    ExchangeStep{kForceFrameRateCheck, Exchange::Check, &S::forceFrameRate},
    ExchangeStep{kFrameRateList, Exchange::ListPosition, &S::frameRateIndex},
    ExchangeStep{kForceStereoCheck, Exchange::Check, &S::forceStereo},
    ExchangeStep{kAudioLayerList, Exchange::ListPosition, &S::audioLayerIndex},
    ExchangeStep{kMotionSearchLevelEdit, Exchange::Text, &S::motionSearchLevel,
                 kMotionSearchLevelMax},
    ExchangeStep{kOutputPathEdit, Exchange::Text, &S::outputPath},
    ExchangeStep{kParameterFileCheck, Exchange::Check, &S::useParameterFile},
    ExchangeStep{kParameterFileEdit, Exchange::Text, &S::parameterFilePath},
    ExchangeStep{kVbvBufferSizeEdit, Exchange::Text, &S::vbvBufferSize, kVbvBufferSizeMax},
    ExchangeStep{kVideoCdCheck, Exchange::Check, &S::videoCdMode},
    ExchangeStep{kVideoOnlyCheck, Exchange::Check, &S::videoOnly},
};

enum class Act { Enable, Disable, Uncheck };
struct Step {
    int control;
    Act act;
};

constexpr std::array kVideoOnlyChecked{
    Step{kForceFrameRateCheck, Act::Enable}, Step{kForceFrameRateCheck, Act::Uncheck},
    Step{kFrameRateList, Act::Disable},      Step{kAudioLayerList, Act::Disable},
    Step{kAudioBitrateList, Act::Disable},   Step{kForceStereoCheck, Act::Disable},
};
// The check mark of 1005 stays as it is.
constexpr std::array kVideoOnlyUnchecked{
    Step{kForceFrameRateCheck, Act::Disable}, Step{kFrameRateList, Act::Disable},
    Step{kAudioLayerList, Act::Enable},       Step{kAudioBitrateList, Act::Enable},
    Step{kForceStereoCheck, Act::Enable},
};
constexpr std::array kVideoCdChecked{
    Step{kFrameRateList, Act::Disable},       Step{kSystemKbitsEdit, Act::Disable},
    Step{kSystemKbytesEdit, Act::Disable},    Step{kAudioBitrateList, Act::Disable},
    Step{kAudioLayerList, Act::Disable},      Step{kVideoOnlyCheck, Act::Disable},
    Step{kClipVideoCheck, Act::Disable},      Step{kClipWidthEdit, Act::Disable},
    Step{kClipHeightEdit, Act::Disable},      Step{kVbvBufferSizeEdit, Act::Disable},
    Step{kForceFrameRateCheck, Act::Disable}, Step{kForceStereoCheck, Act::Disable},
};
// 1005, 1006, 1008 and 1009 stay disabled; no other box is consulted.
constexpr std::array kVideoCdUnchecked{
    Step{kSystemKbitsEdit, Act::Enable},   Step{kSystemKbytesEdit, Act::Enable},
    Step{kAudioBitrateList, Act::Enable},  Step{kAudioLayerList, Act::Enable},
    Step{kVideoOnlyCheck, Act::Enable},    Step{kClipVideoCheck, Act::Enable},
    Step{kVbvBufferSizeEdit, Act::Enable}, Step{kForceStereoCheck, Act::Enable},
};

constexpr const char* kBrowseFilter = "AVI 檔案|*.avi|所有檔案|*.*||";
constexpr const char* kDropMessage = "Jooo...";
constexpr std::int32_t kBitrateIndexAfterLayerChange = 5;

void applySteps(CDialog& dialog, std::span<const Step> steps) {
    for (const Step& step : steps) {
        CWnd* control = dialog.GetDlgItem(step.control);
        if (control == nullptr) {
            continue;
        }
        switch (step.act) {
        case Act::Enable:
            control->EnableWindow(TRUE);
            break;
        case Act::Disable:
            control->EnableWindow(FALSE);
            break;
        case Act::Uncheck:
            control->SendMessage(BM_SETCHECK, BST_UNCHECKED);
            break;
        }
    }
}

} // namespace

ConverterWindow::ConverterWindow(const Services& services, ProgramLauncher& launcher)
    : CDialog(kConverterDialog, nullptr, services), launcher_(launcher),
      appIcon_(LoadIcon(kAppIcon)) {}

ConverterWindow::~ConverterWindow() = default;

std::span<const MessageEntry> ConverterWindow::GetMessageMap() const {
    using W = ConverterWindow;
    static constexpr std::array kMessageMap{
        ON_MESSAGE<&W::OnSysCommand>(WM_SYSCOMMAND),
        ON_MESSAGE<&W::OnPaint>(WM_PAINT),
        ON_MESSAGE<&W::OnQueryDragIcon>(WM_QUERYDRAGICON),
        ON_BN_CLICKED<&W::OnAbout>(kAboutButton),
        ON_BN_CLICKED<&W::OnBrowse>(kBrowseButton),
        ON_BN_CLICKED<&W::OnStart>(kStartButton),
        ON_MESSAGE<&W::OnDropFiles>(WM_DROPFILES),
        ON_BN_CLICKED<&W::OnClipVideoClicked>(kClipVideoCheck),
        ON_BN_CLICKED<&W::OnParameterFileClicked>(kParameterFileCheck),
        ON_BN_CLICKED<&W::OnVideoOnlyClicked>(kVideoOnlyCheck),
        ON_BN_CLICKED<&W::OnForceFrameRateClicked>(kForceFrameRateCheck),
        ON_EN_CHANGE<&W::OnSystemKbitsChanged>(kSystemKbitsEdit),
        ON_EN_CHANGE<&W::OnSystemKbytesChanged>(kSystemKbytesEdit),
        ON_BN_CLICKED<&W::OnVideoCdClicked>(kVideoCdCheck),
        ON_CBN_SELCHANGE<&W::OnAudioLayerChanged>(kAudioLayerList),
        ON_BN_CLICKED<&W::OnDefaults>(kDefaultsButton),
    };
    return kMessageMap;
}

void ConverterWindow::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    for (const ExchangeStep& step : kExchangeOrder) {
        std::visit(
            [&](auto member) {
                auto& value = settings_.*member;
                using T = std::remove_reference_t<decltype(value)>;
                if constexpr (std::is_same_v<T, std::uint32_t>) {
                    DDX_Text(pDX, step.control, value);
                    DDV_MinMaxUInt(pDX, value, 0, step.maximum);
                } else if constexpr (std::is_same_v<T, std::string>) {
                    DDX_Text(pDX, step.control, value);
                } else if (step.kind == Exchange::Check) {
                    DDX_Check(pDX, step.control, value);
                } else if (step.kind == Exchange::ListPosition) {
                    DDX_CBIndex(pDX, step.control, value);
                } else {
                    DDX_Text(pDX, step.control, value);
                }
            },
            step.field);
    }
}

BOOL ConverterWindow::OnInitDialog() {
    CDialog::OnInitDialog();
    browseButton_.SubclassDlgItem(kBrowseButton, this);
    browseButton_.LoadBitmaps("open");
    CenterWindow();
    if (CMenu* systemMenu = GetSystemMenu(FALSE)) {
        const std::string_view about = loadString(kAboutMenuString);
        if (!about.empty()) {
            systemMenu->AppendMenu(MF_SEPARATOR);
            systemMenu->AppendMenu(MF_STRING, kAboutSystemCommand, std::string(about).c_str());
        }
    }
    return TRUE;
}

bool ConverterWindow::isChecked(int id) {
    CWnd* box = GetDlgItem(id);
    return box != nullptr && box->SendMessage(BM_GETCHECK) != 0;
}

void ConverterWindow::OnClipVideoClicked() {
    const BOOL on = isChecked(kClipVideoCheck) ? TRUE : FALSE;
    GetDlgItem(kClipWidthEdit)->EnableWindow(on);
    GetDlgItem(kClipHeightEdit)->EnableWindow(on);
}

void ConverterWindow::OnParameterFileClicked() {
    GetDlgItem(kParameterFileEdit)->EnableWindow(isChecked(kParameterFileCheck) ? TRUE : FALSE);
}

void ConverterWindow::OnForceFrameRateClicked() {
    GetDlgItem(kFrameRateList)->EnableWindow(isChecked(kForceFrameRateCheck) ? TRUE : FALSE);
}

void ConverterWindow::OnVideoOnlyClicked() {
    if (isChecked(kVideoOnlyCheck)) {
        applySteps(*this, kVideoOnlyChecked);
    } else {
        applySteps(*this, kVideoOnlyUnchecked);
    }
}

void ConverterWindow::OnVideoCdClicked() {
    if (isChecked(kVideoCdCheck)) {
        applySteps(*this, kVideoCdChecked);
    } else {
        applySteps(*this, kVideoCdUnchecked);
    }
}

void ConverterWindow::OnSystemKbitsChanged() {
    UpdateData(TRUE);
    settings_.kbytesFromKbits();
    UpdateData(FALSE);
}

void ConverterWindow::OnSystemKbytesChanged() {
    UpdateData(TRUE);
    settings_.kbitsFromKbytes();
    UpdateData(FALSE);
}

void ConverterWindow::fillAudioBitrateList(int layerRow) {
    CWnd* list = GetDlgItem(kAudioBitrateList);
    list->SendMessage(CB_RESETCONTENT);
    for (const std::int32_t kbits : AudioBitrateTable[static_cast<std::size_t>(layerRow)]) {
        std::array<char, 12> text{};
        std::snprintf(text.data(), text.size(), "%i", kbits);
        list->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.data()));
    }
}

void ConverterWindow::OnAudioLayerChanged() {
    const auto row = GetDlgItem(kAudioLayerList)->SendMessage(CB_GETCURSEL);
    if (row < 0 || row >= static_cast<LRESULT>(AudioBitrateTable.size())) {
        return;
    }
    fillAudioBitrateList(static_cast<int>(row));
    UpdateData(TRUE);
    settings_.audioBitrateIndex = kBitrateIndexAfterLayerChange;
    UpdateData(FALSE);
}

void ConverterWindow::OnDefaults() {
    settings_.resetToDefaults();
    // The list must hold the default layer's rates, or it would show another rate than
    // the one sent to the encoder.
    fillAudioBitrateList(settings_.audioLayerIndex);
    UpdateData(FALSE);
}

void ConverterWindow::OnSysCommand(UINT id, LPARAM lParam) {
    if ((id & 0xFFF0) == kAboutSystemCommand) {
        AboutBox about(services());
        about.DoModal();
    } else {
        CDialog::OnSysCommand(id, lParam);
    }
}

void ConverterWindow::OnPaint() {
    if (!IsIconic()) {
        CDialog::OnPaint();
        return;
    }
    CPaintDC dc(this);
    SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
    const int iconWidth = GetSystemMetrics(SM_CXICON);
    const int iconHeight = GetSystemMetrics(SM_CYICON);
    RECT client;
    GetClientRect(&client);
    const int x = (client.right - client.left - iconWidth + 1) / 2;
    const int y = (client.bottom - client.top - iconHeight + 1) / 2;
    dc.DrawIcon(x, y, appIcon_);
}

HICON ConverterWindow::OnQueryDragIcon() {
    return appIcon_;
}

void ConverterWindow::OnAbout() {
    AboutBox about(services());
    about.DoModal();
}

void ConverterWindow::OnBrowse() {
    CFileDialog dialog(services().fileDialog, TRUE, nullptr, nullptr, OFN_HIDEREADONLY,
                       kBrowseFilter);
    if (dialog.DoModal() != IDOK) {
        return;
    }
    UpdateData(TRUE);
    settings_.inputPath = dialog.GetPathName();
    settings_.outputPath = deriveOutputPath(settings_.inputPath);
    UpdateData(FALSE);
}

void ConverterWindow::OnStart() {
    if (UpdateData(TRUE) == FALSE) {
        return;
    }
    startConversion(settings_, services().messageBox, launcher_);
}

void ConverterWindow::OnDropFiles(HDROP drop) {
    AfxMessageBox(kDropMessage, MB_OK);
    DragFinish(drop);
}

} // namespace velmora
