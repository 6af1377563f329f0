#pragma once

#include "encoder/demux/input_info.h"
#include "encoder/setup/plan.h"

#include <cstdint>
#include <optional>

namespace velmora::encoder {

// The orientation a display matrix (libavutil/display.h) asks for; nullopt when it turns by
// anything but quarter turns.
std::optional<Orientation> orientationOf(const std::int32_t matrix[9]);

// Whether the picture shows mirrored, whatever its turn.
bool mirrored(Orientation orientation);

// The size a stored picture shows at.
struct Size {
    int width = 0;
    int height = 0;
};
Size shownSize(Size stored, Orientation orientation);

// The part of the stored picture that `shown`, a part of the picture as shown, comes from.
Rect storedRect(const Rect& shown, Size shownPicture, Orientation orientation);

// Writes the stored plane `from` (width x height) as shown into `to`.
void orientPlane(const std::uint8_t* from, int fromStride, Size stored, std::uint8_t* to,
                 int toStride, Orientation orientation);

} // namespace velmora::encoder
