#pragma once

class QCoreApplication;

namespace velmora {

// Installs Qt's own Traditional Chinese texts (buttons, file dialog) whatever the system
// locale, as the product speaks Traditional Chinese. False when Debian's
// qt6-translations-l10n is missing; Qt's texts then stay English.
bool loadQtTraditionalChinese(QCoreApplication& application);

} // namespace velmora
