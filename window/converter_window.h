#pragma once

#include "core/conversion_settings.h"
#include "platform/api/program_launcher.h"
#include "platform/bitmap_button.h"
#include "platform/dc.h"
#include "platform/dialog.h"
#include "platform/drop_files.h"

#include <span>

namespace velmora {

// The system-menu command of the About item; the low four bits belong to the system.
inline constexpr UINT kAboutSystemCommand = 0x10;

// The converter window (template 102): shows one ConversionSettings in its controls.
class ConverterWindow : public CDialog {
public:
    // Only this window starts the encoder, so only it is handed the launcher.
    ConverterWindow(const Services& services, ProgramLauncher& launcher);
    ~ConverterWindow() override;

    const ConversionSettings& settings() const { return settings_; }
    HICON appIcon() const { return appIcon_; }

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    std::span<const MessageEntry> GetMessageMap() const override;

private:
    // Control interlocks and live updates.
    void OnClipVideoClicked();
    void OnParameterFileClicked();
    void OnVideoOnlyClicked();
    void OnForceFrameRateClicked();
    void OnSystemKbitsChanged();
    void OnSystemKbytesChanged();
    void OnVideoCdClicked();
    void OnAudioLayerChanged();
    void OnDefaults();
    // Window commands.
    void OnSysCommand(UINT id, LPARAM lParam);
    void OnPaint();
    HICON OnQueryDragIcon();
    void OnAbout();
    void OnBrowse();
    void OnStart();
    void OnDropFiles(HDROP drop);

    bool isChecked(int id);
    void fillAudioBitrateList(int layerRow);

    ProgramLauncher& launcher_;
    ConversionSettings settings_;
    HICON appIcon_;
    CBitmapButton browseButton_;
};

} // namespace velmora
