#include "platform/qt/font_family.h"

#include "platform/translation/traditional_chinese_look.h"

namespace velmora {

QString resolveFontFamily(std::string_view requested) {
    // A Ming face is a serif face; ask for one that covers Traditional Chinese.
    const QString family = matchTraditionalChineseFamily({requested, "serif"});
    return family.isEmpty() ? QString::fromUtf8(requested.data(), qsizetype(requested.size()))
                            : family;
}

} // namespace velmora
