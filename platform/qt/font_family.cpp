#include "platform/qt/font_family.h"

#include <fontconfig/fontconfig.h>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace velmora {

QString resolveFontFamily(std::string_view requested) {
    static std::mutex lock;
    static std::map<std::string, QString, std::less<>> resolved;
    const std::scoped_lock guard(lock);
    if (const auto found = resolved.find(requested); found != resolved.end()) {
        return found->second;
    }
    const std::string family(requested);
    QString result = QString::fromStdString(family);
    const std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> pattern(FcPatternCreate(),
                                                                          &FcPatternDestroy);
    if (pattern) {
        // A Ming face is a serif face; ask for one that covers Traditional Chinese.
        FcPatternAddString(pattern.get(), FC_FAMILY,
                           reinterpret_cast<const FcChar8*>(family.c_str()));
        FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>("serif"));
        FcPatternAddString(pattern.get(), FC_LANG, reinterpret_cast<const FcChar8*>("zh-tw"));
        FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
        FcDefaultSubstitute(pattern.get());
        FcResult matchResult = FcResultNoMatch;
        const std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> match(
            FcFontMatch(nullptr, pattern.get(), &matchResult), &FcPatternDestroy);
        FcChar8* name = nullptr;
        if (match && FcPatternGetString(match.get(), FC_FAMILY, 0, &name) == FcResultMatch) {
            result = QString::fromUtf8(reinterpret_cast<const char*>(name));
        }
    }
    resolved.emplace(family, result);
    return result;
}

} // namespace velmora
