#include "encoder/filter/orientation.h"

#include <cmath>
#include <cstdlib>

extern "C" {
#include <libavutil/imgutils.h>
}

namespace velmora::encoder {
namespace {

// Sign of a matrix entry; entries this small against the largest are rounding of cos 90°.
int signOf(std::int32_t entry, double largest) {
    constexpr double kZero = 1e-3;
    if (std::abs(static_cast<double>(entry)) <= kZero * largest) {
        return 0;
    }
    return entry > 0 ? 1 : -1;
}

} // namespace

std::optional<Orientation> orientationOf(const std::int32_t matrix[9]) {
    // A stored point (x, y) shows at (a x + c y, b x + d y), y growing downwards.
    double largest = 0;
    for (int i : {0, 1, 3, 4}) {
        largest = std::max(largest, std::abs(static_cast<double>(matrix[i])));
    }
    if (largest == 0) {
        return std::nullopt;
    }
    const int a = signOf(matrix[0], largest);
    const int b = signOf(matrix[1], largest);
    const int c = signOf(matrix[3], largest);
    const int d = signOf(matrix[4], largest);
    if (a != 0 && d != 0 && b == 0 && c == 0) {
        return Orientation{false, a < 0, d < 0};
    }
    if (a == 0 && d == 0 && b != 0 && c != 0) {
        // Shown x follows stored y, shown y stored x.
        return Orientation{true, c < 0, b < 0};
    }
    return std::nullopt;
}

bool mirrored(Orientation orientation) {
    // A quarter turn is a transposition and one mirror; two mirrors are a half turn.
    return orientation.transposed == (orientation.flipX == orientation.flipY);
}

Size shownSize(Size stored, Orientation orientation) {
    return orientation.transposed ? Size{stored.height, stored.width} : stored;
}

Rect storedRect(const Rect& shown, Size shownPicture, Orientation orientation) {
    const int u = orientation.flipX ? shownPicture.width - shown.x - shown.width : shown.x;
    const int v = orientation.flipY ? shownPicture.height - shown.y - shown.height : shown.y;
    if (orientation.transposed) {
        return {v, u, shown.height, shown.width};
    }
    return {u, v, shown.width, shown.height};
}

void orientPlane(const std::uint8_t* from, int fromStride, Size stored, std::uint8_t* to,
                 int toStride, Orientation orientation) {
    const Size shown = shownSize(stored, orientation);
    if (orientation == Orientation{}) {
        av_image_copy_plane(to, toStride, from, fromStride, shown.width, shown.height);
        return;
    }
    // Walk the stored plane from the pixel shown top left, one step per shown column and row.
    std::ptrdiff_t column = orientation.transposed ? fromStride : 1;
    std::ptrdiff_t row = orientation.transposed ? 1 : fromStride;
    const std::uint8_t* origin = from;
    if (orientation.flipX) {
        origin += column * (shown.width - 1);
        column = -column;
    }
    if (orientation.flipY) {
        origin += row * (shown.height - 1);
        row = -row;
    }
    for (int y = 0; y < shown.height; ++y) {
        const std::uint8_t* in = origin + row * y;
        std::uint8_t* out = to + static_cast<std::ptrdiff_t>(toStride) * y;
        for (int x = 0; x < shown.width; ++x, in += column) {
            out[x] = *in;
        }
    }
}

} // namespace velmora::encoder
