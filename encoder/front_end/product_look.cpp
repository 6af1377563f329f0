#include "encoder/front_end/product_look.h"

#include "resources/resource_ids.h"
#include "resources/resources.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QPixmap>
#include <QTranslator>

namespace velmora::encoder {

bool installQtChineseTranslation(QCoreApplication& app) {
    auto* translator = new QTranslator(&app);
    if (!translator->load(QStringLiteral("qtbase_zh_TW"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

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
