#pragma once

#include "encoder/message.h"

#include <optional>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/rational.h>
}

namespace velmora::encoder {

// One subtitle track of the input, as a user picks it: by its place among the subtitle tracks.
struct SubtitleTrack {
    int streamIndex = -1;
    std::string codec;    // libav's name: subrip, ass, mov_text, dvd_subtitle, hdmv_pgs_subtitle
    std::string language; // as the file tags it ("chi", "zh-TW"); empty when untagged
    bool forced = false;
    bool isDefault = false;
    bool bitmap = false; // pictures (DVD, Blu-ray) rather than text
};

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
    std::vector<SubtitleTrack> subtitleTracks; // in the file's order
};

} // namespace velmora::encoder
