#pragma once

#include "platform/api/win.h"

// Numbers of the resources and of the converter window's controls, shared by the
// templates and the code that works on them.
namespace velmora::res {

inline constexpr int kAboutDialog = 100;
inline constexpr int kAboutMenuString = 101;
inline constexpr int kConverterDialog = 102;
inline constexpr int kAppIcon = 128;
inline constexpr const char* kOpenBitmap = "OPEN";

inline constexpr int kNoNumber = -1; // statics and frames have no number of their own
inline constexpr int kOkButton = IDOK;
inline constexpr int kCancelButton = IDCANCEL;

// Converter window (template 102).
inline constexpr int kExitButton = kCancelButton;
inline constexpr int kAboutButton = 3;
inline constexpr int kDefaultsButton = 4;
inline constexpr int kInputPathEdit = 1000;
inline constexpr int kOutputPathEdit = 1001;
inline constexpr int kBrowseButton = 1002;
inline constexpr int kIgnoreAviErrorsCheck = 1003;
inline constexpr int kVideoOnlyCheck = 1004;
inline constexpr int kForceFrameRateCheck = 1005;
inline constexpr int kFrameRateList = 1006;
inline constexpr int kClipVideoCheck = 1007;
inline constexpr int kClipWidthEdit = 1008;
inline constexpr int kClipHeightEdit = 1009;
inline constexpr int kAudioLayerList = 1010;
inline constexpr int kAudioBitrateList = 1011;
inline constexpr int kForceStereoCheck = 1012;
inline constexpr int kSystemKbitsEdit = 1013;
inline constexpr int kSystemKbytesEdit = 1014;
inline constexpr int kVideoCdCheck = 1015;
inline constexpr int kParameterFileCheck = 1016;
inline constexpr int kParameterFileEdit = 1017;
inline constexpr int kVbvBufferSizeEdit = 1018;
inline constexpr int kMotionSearchLevelEdit = 1019;
inline constexpr int kStartButton = 1022;

} // namespace velmora::res
