#pragma once

#include "encoder/conversion.h"
#include "encoder/text_format.h"

#include <string>

namespace velmora::encoder {

// "42% 1260/3000 幀 95.3 fps 3.18× ETA 00:18" as one terminal line (no newline).
std::string progressLine(const Progress& progress, double frameRate);
// Seconds left at the current speed; negative when unknown.
double remainingSeconds(const Progress& progress);
// "3.2 MB, 00:01:02, 1180 kbit/s"
std::string summaryText(const Summary& summary);
// "3.2 MB，長度 00:01:02，平均 1180 kbit/s"
std::string summaryChinese(const Summary& summary);

} // namespace velmora::encoder
