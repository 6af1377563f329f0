#include "core/conversion_settings.h"

#include <limits>

namespace velmora {

std::int32_t audioBitrate(std::int32_t layerIndex, std::int32_t bitrateIndex) {
    if (layerIndex < 0 || layerIndex >= static_cast<std::int32_t>(AudioBitrateTable.size()) ||
        bitrateIndex < 0 || bitrateIndex >= kAudioBitratesPerLayer) {
        return 0;
    }
    return AudioBitrateTable[layerIndex][bitrateIndex];
}

std::int32_t kbytesFromKbits(std::int32_t kbits) {
    return kbits / 8;
}

std::int32_t kbitsFromKbytes(std::int32_t kbytes) {
    constexpr std::int32_t maxKbytes = std::numeric_limits<std::int32_t>::max() / 8;
    constexpr std::int32_t minKbytes = std::numeric_limits<std::int32_t>::min() / 8;
    if (kbytes > maxKbytes) {
        return std::numeric_limits<std::int32_t>::max();
    }
    if (kbytes < minKbytes) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return kbytes * 8;
}

void ConversionSettings::kbytesFromKbits() {
    systemKbytes = velmora::kbytesFromKbits(systemKbits);
}

void ConversionSettings::kbitsFromKbytes() {
    systemKbits = velmora::kbitsFromKbytes(systemKbytes);
}

} // namespace velmora
