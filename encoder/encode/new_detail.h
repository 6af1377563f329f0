#pragma once

#include "encoder/setup/parameter_file.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace velmora::encoder {

// One plane of 8-bit samples.
struct PlaneView {
    const std::uint8_t* data;
    std::ptrdiff_t linesize;
    int width;
    int height;
};

// MPEG-1 codes no coefficient level beyond ±255, which at quantiser scale 1 is a residual
// coefficient of about 510 (times the inter matrix's weight over 16); libavcodec clips what goes
// past it, and the block comes out visibly wrong (a grey patch on an icon that just appeared).
// The intra guard keeps I-pictures from it; a P-picture meets it where sharp detail appears that
// nothing in its reference shows. Whether some 8x8 block of `current` is such detail: neither in
// place nor moved by up to kNewDetailSearch samples does `previous` predict it within that
// limit.
inline constexpr int kNewDetailSearch = 16;
bool hasUnpredictableDetail(const PlaneView& previous, const PlaneView& current,
                            const std::optional<QuantMatrix>& interMatrix);

// Whether some 8x8 block of `picture`, coded intra at scale 1, has a coefficient past that limit
// (times the intra matrix's weight over 16; MPEG-1's default where there is none).
bool hasIntraClipping(const PlaneView& picture, const std::optional<QuantMatrix>& intraMatrix);

} // namespace velmora::encoder
