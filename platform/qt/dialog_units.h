#pragma once

#include <QFont>

namespace velmora {

namespace res {
struct DialogTemplate;
}

QFont dialogFont(const res::DialogTemplate& dialogTemplate);

// Dialog units to pixels, from the dialog font as the classic dialog manager does it.
struct DialogBaseUnits {
    int x; // average width of the 52 Latin letters
    int y; // font height
    int toPixelsX(int units) const { return (units * x + 2) / 4; }
    int toPixelsY(int units) const { return (units * y + 4) / 8; }
};
DialogBaseUnits dialogBaseUnits(const QFont& font);

} // namespace velmora
