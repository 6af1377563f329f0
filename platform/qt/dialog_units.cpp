#include "platform/qt/dialog_units.h"

#include "platform/qt/font_family.h"
#include "resources/resources.h"

#include <QFontMetrics>

namespace velmora {

QFont dialogFont(const res::DialogTemplate& dialogTemplate) {
    QFont font(resolveFontFamily(dialogTemplate.fontFamily));
    font.setPointSize(dialogTemplate.fontPointSize);
    return font;
}

DialogBaseUnits dialogBaseUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    const int letters = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // The classic rounding of the average letter width.
    return DialogBaseUnits{(letters / 26 + 1) / 2, metrics.height()};
}

} // namespace velmora
