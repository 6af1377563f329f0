#pragma once

#include "encoder/demux/input_info.h"
#include "encoder/encode/audio_encoder.h"
#include "encoder/message.h"
#include "encoder/setup/options.h"
#include "encoder/setup/parameter_file.h"
#include "encoder/setup/subtitle_choice.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

extern "C" {
#include <libavutil/rational.h>
}

namespace velmora::encoder {

// A remark on how the run differs from what was asked, shown before it starts.
using Note = Message;

enum class OutputKind { System, VideoOnly, VideoCd };

// One motion search level: libavcodec's own option names and values, so the same table
// drives our encoder, the documentation and the benchmarks' ffmpeg runs. Video CDs and system
// streams have tables of their own.
struct MotionLevel {
    int level;
    std::vector<std::pair<std::string_view, std::string_view>> settings;
    // Every intra coefficient weighted alike (the ffmpeg tool: -intra_matrix) instead of
    // MPEG-1's default, which weights them from 16 up to 83.
    bool flatIntraMatrix = false;
};
const std::vector<MotionLevel>& motionLevels(OutputKind output);

// Packet overhead of the system stream (pack and packet headers) that the video bitrate
// leaves free, measured on our own output at 2048-byte packets and rounded up.
inline constexpr double kSystemOverhead = 0.025;
inline constexpr int kMinVideoBits = 32000;
inline constexpr int kVbvUnitBits = 16384;
inline constexpr int kMaxPictureSide = 4095; // 12-bit fields of the sequence header
inline constexpr int kMinPictureSide = 16;

// The frame-rate codes a Video CD may use, and PAL's, the rate of a source that gives none.
inline constexpr int kNtscFilmRateCode = 1; // 23.976
inline constexpr int kPalRateCode = 3;      // 25
inline constexpr int kNtscRateCode = 4;     // 29.97

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

struct Plan {
    OutputKind output = OutputKind::System;
    // video
    Orientation orientation; // the source's, applied before the crop
    // libavfilter's filters that bring the source's colours to standard dynamic range before
    // the crop (HDR tone mapping, BT.2020 primaries); empty: none needed.
    std::string colourFilters;
    Rect crop;     // taken from the source picture as shown
    int width = 0; // coded picture
    int height = 0;
    Rect picture; // where the cropped source lands in the coded picture (letterbox)
    AVRational sampleAspect{1, 1};
    AVRational frameRate{25, 1};
    int frameRateCode = kPalRateCode;
    std::int64_t videoBitrate = 0;
    std::int64_t videoMaxRate = 0;
    std::int64_t videoMinRate = 0;
    int vbvBufferBits = 0; // 0: the encoder's own
    // The share of the buffer's fullness one picture may take.
    float maxVbvUse = 0.25f;
    // The finest quantiser follows the content (QuantiserFloor) instead of staying at 2.
    bool quantiserFloorFollowsContent = false;
    int encoderThreads = 2; // slice threads
    int gopSize = 15;
    int bFrames = 2;
    // How much coarser a B-picture's quantiser is than its neighbours'; 0: libavcodec's own.
    float bQuantFactor = 0;
    // Every so many pictures a GOP starts with no B-picture before its I-picture, so that a disc
    // can begin there; 0: nowhere in particular.
    int cleanStartPictures = 0;
    EncoderParameters parameters;
    int motionLevel = kDefaultMotionLevel;
    // audio
    bool audio = false;
    AudioEncoderConfig audioConfig{2, 44100, 2, kDefaultAudioKbits};
    // mux
    std::string muxer = "mpeg";
    std::int64_t muxRate = 0; // bit/s, 0 for the muxer's own
    int packetSize = 0;       // 0 for the muxer's own
    int preloadMicros = 500000;
    std::int64_t estimatedFrames = 0;
    SubtitleSource subtitles; // burned into the coded picture
    std::vector<Note> notes;
};

// About how often a Video CD with B-pictures offers a place to start a disc.
inline constexpr double kCleanStartSeconds = 10;

// A Video CD sector's MPEG payload, and the clock's head start its stream is muxed with.
inline constexpr int kVideoCdPacketSize = 2324;
inline constexpr int kVideoCdPreloadMicros = 440000;

// The legal MPEG-1 frame rates by frame-rate code (index 0 unused).
inline constexpr std::array<AVRational, 9> kFrameRateCodes{{{0, 1},
                                                            {24000, 1001},
                                                            {24, 1},
                                                            {25, 1},
                                                            {30000, 1001},
                                                            {30, 1},
                                                            {50, 1},
                                                            {60000, 1001},
                                                            {60, 1}}};

// Decides every setting of a run before anything is written; throws EncoderError(Usage)
// when the options cannot make a valid stream for this input.
Plan makePlan(const Options& options, const EncoderParameters& parameters, const InputInfo& input);

// The audio sample rate MPEG-1 can carry that suits a source rate best.
int mpegSampleRate(int sourceRate);

} // namespace velmora::encoder
