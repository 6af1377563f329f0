#pragma once

#include "encoder/layer1/tables.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace velmora::layer1 {

// Header mode codes.
enum class HeaderMode : std::uint8_t { Stereo = 0, JointStereo = 1, DualChannel = 2, Mono = 3 };

struct FrameHeader {
    int bitrateIndex = 0;
    int sampleRateIndex = 0;
    bool padding = false;
    HeaderMode mode = HeaderMode::Stereo;
    // Joint stereo only: intensity bound 4, 8, 12, 16 as 0..3.
    int modeExtension = 0;
    bool crc = false;
};

// What a frame carries after its header; codes exactly as they are written.
struct FrameContent {
    int channels = 1;
    // Subbands from here up share one allocation and one sample code for both channels.
    int bound = kSubbands;
    std::array<std::array<std::uint8_t, kSubbands>, kMaxChannels> allocation{};
    std::array<std::array<std::uint8_t, kSubbands>, kMaxChannels> scalefactor{};
    std::array<std::array<std::array<std::uint16_t, kSubbands>, kBlocks>, kMaxChannels> sample{};
};

inline constexpr int kHeaderBits = 32;
inline constexpr int kCrcBits = 16;
inline constexpr int kAllocationBits = 4;
inline constexpr int kScalefactorBits = 6;
// Layer I counts frames in slots of four bytes.
inline constexpr int kSlotBytes = 4;
inline constexpr int kSlotsPerFrameFactor = 12;

// Bytes of a frame before padding, rounded down; a padded frame has one slot more.
std::size_t frameBytes(int bitrateKbps, int sampleRate, bool padding);

// Header bits 16..31 and the allocation codes are what the error check protects.
std::uint16_t frameCrc(const FrameHeader&, const FrameContent&);

// Writes the frame into out, whose size is the frame size; the rest is zero ancillary data.
// Returns the bits used by header, side information and samples.
std::size_t packFrame(const FrameHeader&, const FrameContent&, std::span<std::uint8_t> out);

} // namespace velmora::layer1
