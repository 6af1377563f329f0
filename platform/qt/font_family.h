#pragma once

#include <QString>
#include <string_view>

namespace velmora {

// The family fontconfig chooses for a requested face: the face itself when installed,
// else a Ming (serif) face for Traditional Chinese.
QString resolveFontFamily(std::string_view requested);

} // namespace velmora
