/*
 * Asks fontconfig for the family that suits Traditional Chinese and makes it the Qt application
 * font, next to loading Qt's translated texts. A program either sets the face at once or installs
 * an event filter on the application that waits for the first tooltip or context menu. Both ways
 * end in the same function, which does its work once.
 */
#include "platform/translation/traditional_chinese_look.h"

#include "platform/translation/qt_translation.h"

#include <QEvent>
#include <QFont>
#include <QGuiApplication>
#include <fontconfig/fontconfig.h>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace velmora {

QString matchTraditionalChineseFamily(std::initializer_list<std::string_view> families) {
    static std::mutex lock;
    static std::map<std::string, QString, std::less<>> resolved;
    std::string key;
    for (const std::string_view family : families) {
        // The line feed keeps lists apart: "ab", "c" and "a", "bc" would otherwise share the key
        // "abc".
        key.append(family).push_back('\n');
    }
    // Held during the query too, so threads asking for the same list run it once.
    const std::scoped_lock guard(lock);
    if (const auto found = resolved.find(key); found != resolved.end()) {
        return found->second;
    }
    QString result;
    const std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> pattern(FcPatternCreate(),
                                                                          &FcPatternDestroy);
    if (pattern) {
        for (const std::string_view family : families) {
            const std::string name(family);
            FcPatternAddString(pattern.get(), FC_FAMILY,
                               reinterpret_cast<const FcChar8*>(name.c_str()));
        }
        // The language picks Taiwan's forms: centred punctuation, 啟 rather than 啓.
        FcPatternAddString(pattern.get(), FC_LANG, reinterpret_cast<const FcChar8*>("zh-tw"));
        // FcFontMatch expects both substitutions first: the configuration's rules, then defaults
        // for what is still unset.
        FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
        FcDefaultSubstitute(pattern.get());
        FcResult matchResult = FcResultNoMatch;
        const std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> match(
            FcFontMatch(nullptr, pattern.get(), &matchResult), &FcPatternDestroy);
        FcChar8* name = nullptr;
        if (match && FcPatternGetString(match.get(), FC_FAMILY, 0, &name) == FcResultMatch) {
            // The name belongs to the match, so it is copied before the match is destroyed.
            result = QString::fromUtf8(reinterpret_cast<const char*>(name));
        }
    }
    // An empty answer is kept as well, so a failed query is not repeated.
    resolved.emplace(std::move(key), result);
    return result;
}

namespace {

// Sets the face before the first tooltip or context menu is made, then steps aside.
class FaceOnFirstPopup final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ToolTip || event->type() == QEvent::ContextMenu) {
            useTraditionalChineseFace();
            // Deferred, because this object is still handling the event, which then goes on to its
            // widget.
            deleteLater();
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void useTraditionalChineseFace() {
    static bool done = false;
    // The flag is set before the work, so later calls return even if no family was found.
    if (std::exchange(done, true)) {
        return;
    }
    if (const QString family = matchTraditionalChineseFamily({"sans-serif"}); !family.isEmpty()) {
        QFont font = QGuiApplication::font();
        font.setFamilies({family});
        QGuiApplication::setFont(font);
    }
}

void useTraditionalChineseLook(QGuiApplication& application) {
    // Without it the file dialog and the message boxes still speak English.
    loadQtTraditionalChinese(application);
    useTraditionalChineseFace();
}

void useTraditionalChineseLookWhenNeeded(QGuiApplication& application) {
    loadQtTraditionalChinese(application);
    application.installEventFilter(new FaceOnFirstPopup(&application));
}

} // namespace velmora
