#pragma once

#include <QIcon>

// What makes velmora1's windows look like the product's own: its icon (Qt's own texts in
// Traditional Chinese come from platform/translation, as for the window).
namespace velmora::encoder {

// The product's icon, the same drawing the converter window shows and the menu entry uses.
QIcon productIcon();

} // namespace velmora::encoder
