#include "core/conversion_start.h"

#include "core/command_line.h"

namespace velmora {

LaunchResult classifyLaunchResult(UINT value) {
    if (value >= 32) {
        return LaunchResult::Started;
    }
    if (value == 2 || value == 3) {
        return LaunchResult::NotFound;
    }
    if (value == 11) {
        return LaunchResult::BadFormat;
    }
    return LaunchResult::Failed;
}

std::string_view launchResultMessage(LaunchResult result) {
    switch (result) {
    case LaunchResult::Started:
        return {};
    case LaunchResult::NotFound:
        return "這個可執行的編碼 \"velmora1.exe\" 並沒有建立。";
    case LaunchResult::BadFormat:
        return "可執行的 \"velmora1.exe\" 格式已損壞!";
    case LaunchResult::Failed:
        break;
    }
    return "無法執行 \"velmora1.exe\"";
}

LaunchResult launchEncoder(ProgramLauncher& launcher, const std::string& commandLine) {
    return classifyLaunchResult(launcher.WinExec(commandLine, SW_SHOW));
}

void startConversion(const ConversionSettings& settings, MessageBoxService& messageBox,
                     ProgramLauncher& launcher) {
    if (settings.systemKbits < kSystemKbitsMin || settings.systemKbits > kSystemKbitsMax) {
        messageBox.AfxMessageBox(std::string(kBitrateRangeMessage), MB_ICONEXCLAMATION);
        return;
    }
    if (settings.inputPath.empty()) {
        messageBox.AfxMessageBox(std::string(kInputPathMissingMessage), MB_ICONEXCLAMATION);
        return;
    }
    const std::string commandLine = buildEncoderCommandLine(settings);
    messageBox.AfxMessageBox(commandLine, MB_OK);
    const LaunchResult result = launchEncoder(launcher, commandLine);
    if (result != LaunchResult::Started) {
        messageBox.AfxMessageBox(std::string(launchResultMessage(result)), MB_OK);
    }
}

} // namespace velmora
