#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velmora::layer1::test {

struct Decoded {
    std::vector<float> samples; // interleaved
    int channels = 0;
    int sampleRate = 0;
    int frames = 0;
    int errors = 0;
    std::string log;
};

// libavcodec's MPEG audio decoder behind its parser, by default the one libavcodec picks for
// Layer I. With checkCrc, a frame whose error check fails counts as an error. The tests and the
// Layer I benchmark both decode through it.
Decoded decodeWithLibavcodec(const std::vector<std::uint8_t>& stream,
                             const char* decoderName = nullptr, bool checkCrc = true);

} // namespace velmora::layer1::test
