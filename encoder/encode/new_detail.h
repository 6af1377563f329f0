#pragma once

#include "encoder/encode/coefficient_limits.h"

#include <optional>

namespace velmora::encoder {

// A P-picture at scale 1 clips where sharp detail appears that nothing in its reference shows:
// docs/video-cd-encoding.md, "New detail". Whether some 8x8 block of `current` is such detail:
// neither in place nor moved by up to kNewDetailSearch samples does `previous` predict it within
// the limit (under the inter matrix; flat where there is none).
inline constexpr int kNewDetailSearch = 16;
bool hasUnpredictableDetail(const PlaneView& previous, const PlaneView& current,
                            const std::optional<QuantMatrix>& interMatrix);

} // namespace velmora::encoder
