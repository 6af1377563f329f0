#pragma once

#include "process.h"

#include <filesystem>
#include <string>
#include <vector>

namespace velmora::test {

// A video made by make_test_video (tests/support/test_video.sh), which documents each field.
struct TestVideo {
    std::string size = "320x240";
    std::string rate = "25";
    std::string seconds = "1";
    int toneRate = 0; // no sound
    std::string videoCodec = "mpeg4";
    std::string audioCodec = "pcm_s16le";
    std::vector<std::string> options = {};
};

ProcessResult makeTestVideo(const std::filesystem::path& file, const TestVideo& video);

} // namespace velmora::test
