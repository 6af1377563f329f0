#pragma once

#include "encoder/message.h"

#include <optional>
#include <vector>

extern "C" {
#include <libavutil/rational.h>
}

namespace velmora::encoder {

// What the source is, as far as planning a run needs to know.
struct InputInfo {
    int width = 0;
    int height = 0;
    AVRational sampleAspect{0, 1}; // 0/1: unknown, square assumed
    AVRational frameRate{0, 1};    // 0/1: unknown
    double durationSeconds = 0;
    bool hasAudio = false;
    // Why the audio track the input has cannot be decoded; hasAudio is then false.
    std::optional<Message> undecodableAudio;
    // The audio tracks after the first, which is the one used: "track 2 (mp3, 1 channel)".
    std::vector<Message> leftOutAudioTracks;
    int sampleRate = 0;
    int channels = 0;
};

} // namespace velmora::encoder
