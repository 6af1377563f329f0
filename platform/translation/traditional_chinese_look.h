#pragma once

#include <QString>
#include <initializer_list>
#include <string_view>

class QGuiApplication;

namespace velmora {

// The family fontconfig chooses for the first of `families` when the text is Traditional
// Chinese; empty when fontconfig answers nothing.
QString matchTraditionalChineseFamily(std::initializer_list<std::string_view> families);

// Both programs' Qt text in Traditional Chinese: Qt's own texts (see qt_translation.h) and an
// application font drawn for Taiwan, at the system's size. Without it Qt falls back to
// whatever CJK face the locale suggests, a Japanese or mainland one.
void useTraditionalChineseLook(QGuiApplication& application);

// The same for a program whose own windows draw with a face of their own: Qt's texts now, the
// application font only when Qt first draws with it (a tooltip, a context menu, or
// useTraditionalChineseFace() before a Qt dialog or menu opens), since a second CJK face costs
// megabytes at start.
void useTraditionalChineseLookWhenNeeded(QGuiApplication& application);
// Sets the application font drawn for Taiwan, once.
void useTraditionalChineseFace();

} // namespace velmora
