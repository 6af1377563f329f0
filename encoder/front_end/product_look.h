#pragma once

#include <QIcon>

// What makes velmora1's windows look like the product's own: its icon, for now.
namespace velmora::encoder {

// The product's icon, the same drawing the converter window shows and the menu entry uses.
QIcon productIcon();

} // namespace velmora::encoder
