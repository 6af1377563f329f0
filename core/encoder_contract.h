#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// What the window and velmora1 agree on. Both programs include this header and nothing else
// of each other, so it holds only facts the two must share.
namespace velmora::contract {

// The environment variable through which a started program learns the show mode.
inline constexpr const char* kShowModeVariable = "VELMORA_SHOW_MODE";

// What the window sends and velmora1 takes when an option is left out, and the ranges velmora1
// accepts. The window's own ranges may be narrower (core/conversion_settings.h), never wider.
inline constexpr int kDefaultMuxRateKbits = 1200; // -s, the system stream's rate in kbit/s
// The mux rate field holds 22 bits in units of 50 bytes/s; the video header's 18-bit field (units
// of 400 bit/s) is the tighter limit, so stay below it.
inline constexpr int kMuxRateKbitsMin = 80;
inline constexpr int kMuxRateKbitsMax = 100000;
inline constexpr int kDefaultVbvUnits = 20; // -y in units of 16 kbit: 40 KiB, a Video CD's
inline constexpr int kVbvUnitsMax = 1023;   // 10-bit field of the sequence header
inline constexpr int kClipSideMax = 5000;   // either side of -c W H
inline constexpr int kMotionLevelMax = 4;   // -m 0..4

inline constexpr int kBitratesPerLayer = 14;
// ISO/IEC 11172-3 audio bitrates in kbit/s for bitrate indexes 1..14: row 0 Layer I,
// row 1 Layer II. The window's list and the encoder's -a option read the same columns.
inline constexpr std::array<std::array<std::int32_t, kBitratesPerLayer>, 2> kMpegAudioBitrates{{
    {32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
    {32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
}};

// The output path proposed for an input: the extension of the last path component
// (after the last '/' or '\') replaced by ".mpg", or ".mpg" appended when it has none.
// The window proposes it after Browse; velmora1 uses it for an empty output argument.
std::string deriveOutputPath(std::string_view inputPath);

} // namespace velmora::contract
