#pragma once

#include "core/encoder_contract.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace velmora {

// A check-box state: 0 off, 1 on; any non-zero value reads as on.
using Flag = std::int32_t;

// Layer II; the bitrate list starts with this row of the table.
inline constexpr std::int32_t kDefaultAudioLayerIndex = 1;

// The one record that describes a conversion; field order is the record's contract.
struct ConversionSettings {
    std::int32_t audioBitrateIndex = 7;
    std::string inputPath;
    Flag ignoreAviErrors = 1;
    std::int32_t systemKbits = contract::kDefaultMuxRateKbits;
    std::int32_t systemKbytes = contract::kDefaultMuxRateKbits / 8;
    Flag clipVideo = 0;
    std::uint32_t clipWidth = 0;
    std::uint32_t clipHeight = 0;
    Flag forceFrameRate = 0;
    std::int32_t frameRateIndex = -1;
    Flag forceStereo = 0;
    std::int32_t audioLayerIndex = kDefaultAudioLayerIndex;
    std::uint32_t motionSearchLevel = 0;
    std::string outputPath;
    Flag useParameterFile = 0;
    std::string parameterFilePath;
    std::uint32_t vbvBufferSize = contract::kDefaultVbvUnits;
    Flag videoCdMode = 0;
    Flag videoOnly = 0;

    void resetToDefaults() { *this = ConversionSettings{}; }
    // Systems kbyte/s follows kbit/s (truncating toward zero) and back.
    void kbytesFromKbits();
    void kbitsFromKbytes();

    friend bool operator==(const ConversionSettings&, const ConversionSettings&) = default;
};

inline constexpr std::uint32_t kClipMax = contract::kClipSideMax;
inline constexpr std::uint32_t kMotionSearchLevelMax = contract::kMotionLevelMax;
// The window's VBV and rate fields keep ranges of their own; velmora1 accepts more from a
// command line, as large pictures may need.
inline constexpr std::uint32_t kVbvBufferSizeMax = 1000;
inline constexpr std::int32_t kSystemKbitsMin = contract::kMuxRateKbitsMin;
inline constexpr std::int32_t kSystemKbitsMax = 4000;
static_assert(kVbvBufferSizeMax <= contract::kVbvUnitsMax &&
              kSystemKbitsMax <= contract::kMuxRateKbitsMax);

inline constexpr int kAudioBitratesPerLayer = contract::kBitratesPerLayer;
// Row 0 Layer I, row 1 Layer II: the list of control 1011 follows the chosen row.
inline constexpr const auto& AudioBitrateTable = contract::kMpegAudioBitrates;

// The encoder receives position + 1, the MPEG-1 frame-rate code.
inline constexpr std::array<std::string_view, 5> FrameRateChoices{"23.976", "24", "25", "29.97",
                                                                  "30"};
inline constexpr std::array<std::string_view, 2> AudioLayerChoices{"Layer I", "Layer II"};

// Table entry, or 0 for indexes outside the table (the window never produces those).
std::int32_t audioBitrate(std::int32_t layerIndex, std::int32_t bitrateIndex);

// kbit/s times 8, saturating at the 32-bit limits so an overflow can never look valid.
std::int32_t kbitsFromKbytes(std::int32_t kbytes);
std::int32_t kbytesFromKbits(std::int32_t kbits);

using contract::deriveOutputPath;

} // namespace velmora
