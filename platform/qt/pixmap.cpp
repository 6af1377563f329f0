/*
 * Turns an image's XPM text lines into a QPixmap.
 */
#include "platform/qt/pixmap.h"

#include "resources/resources.h"

namespace velmora {

QPixmap pixmapFromImage(const res::Image& image) {
    return QPixmap(const_cast<const char* const*>(image.xpm.data()));
}

} // namespace velmora
