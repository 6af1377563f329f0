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
