/*
 * Declares the conversion from a resource image to a QPixmap.
 */
#pragma once

#include <QPixmap>

namespace velmora {

namespace res {
struct Image;
}

QPixmap pixmapFromImage(const res::Image& image);

} // namespace velmora
