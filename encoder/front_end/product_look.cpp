/*
 * Builds a window icon from the XPM images of one built-in resource; when the resource is not
 * found, the icon stays null.
 */
#include "encoder/front_end/product_look.h"

#include "resources/resource_ids.h"
#include "resources/resources.h"

#include <QPixmap>

namespace velmora::encoder {

QIcon productIcon() {
    QIcon icon;
    if (const res::IconResource* resource = res::findIcon(res::kAppIcon)) {
        for (const res::Image& image : resource->images) {
            icon.addPixmap(QPixmap(const_cast<const char* const*>(image.xpm.data())));
        }
    }
    return icon;
}

} // namespace velmora::encoder
