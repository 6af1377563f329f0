#pragma once

#include <QIcon>

class QCoreApplication;

// What makes velmora1's windows look like the product's own: its icon and Qt's own texts in
// Traditional Chinese.
namespace velmora::encoder {

// Loads Qt's Traditional Chinese translation (qtbase_zh_TW, from qt6-translations-l10n) into
// `app`, whatever the system's locale, since the product speaks Traditional Chinese. False when
// it is not installed: Qt's texts then stay English and nothing else changes.
bool installQtChineseTranslation(QCoreApplication& app);

// The product's icon, the same drawing the converter window shows and the menu entry uses.
QIcon productIcon();

} // namespace velmora::encoder
