#pragma once

#include "encoder/message.h"

#include <optional>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libavutil/rational.h>
}

namespace velmora::encoder {

// How a stored picture is shown: read its rows as columns (transposed), then mirror the result
// left to right or top to bottom.
struct Orientation {
    bool transposed = false;
    bool flipX = false;
    bool flipY = false;
    friend bool operator==(const Orientation&, const Orientation&) = default;
};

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
    int width = 0; // as stored, before the orientation
    int height = 0;
    Orientation orientation;
    // The display matrix's turn in degrees counterclockwise, as libav reports it; a turn that
    // is no quarter turn leaves the orientation as stored.
    double rotation = 0;
    AVColorTransferCharacteristic transfer = AVCOL_TRC_UNSPECIFIED;
    AVColorPrimaries primaries = AVCOL_PRI_UNSPECIFIED;
    AVColorSpace matrix = AVCOL_SPC_UNSPECIFIED;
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
