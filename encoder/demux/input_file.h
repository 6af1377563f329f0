#pragma once

#include "encoder/demux/input_info.h"
#include "encoder/libav/owners.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace velmora::encoder {

// The opened input: its demuxer, the video and audio stream it carries, their decoders and
// what the source is. Every refusal of an input comes from the constructor.
struct InputFile {
    explicit InputFile(const std::string& inputPath);

    // Seconds from the output's start of a timestamp in a stream's time base.
    double secondsOf(int streamIndex, std::int64_t timestamp) const;

    std::string path;
    av::InputContext demuxer;
    int videoIndex = -1;
    int audioIndex = -1; // -1: no audio we can decode
    av::CodecContext video;
    av::CodecContext audio;
    InputInfo info;
    double originSeconds = 0; // the time that becomes 0 in the output
    // The video's length by its header's picture count; 0 unknown.
    double declaredVideoSeconds = 0;
    std::int64_t bytesAtOpen = -1; // -1: unknown
    // How far the packet loop has read, for progress from the file's real size.
    std::atomic<std::int64_t> bytesRead{0};
};

} // namespace velmora::encoder
