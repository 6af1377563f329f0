#pragma once

#include "core/conversion_settings.h"
#include "platform/api/message_box.h"
#include "platform/api/program_launcher.h"

#include <string_view>

namespace velmora {

enum class LaunchResult { Started, NotFound, BadFormat, Failed };

LaunchResult classifyLaunchResult(UINT launcherValue);
// The message for a failed launch; empty for Started.
std::string_view launchResultMessage(LaunchResult result);

inline constexpr std::string_view kBitrateRangeMessage = "位元率限制範圍為 80 - 4000.";
inline constexpr std::string_view kInputPathMissingMessage = "您必須先指定要輸入的 AVI 檔案名稱。";

LaunchResult launchEncoder(ProgramLauncher& launcher, const std::string& commandLine);

// Checks, previews and launches; every outcome is told through the message box.
void startConversion(const ConversionSettings& settings, MessageBoxService& messageBox,
                     ProgramLauncher& launcher);

} // namespace velmora
