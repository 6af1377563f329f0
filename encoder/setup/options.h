#pragma once

#include "core/encoder_contract.h"
#include "encoder/disc/album_layout.h"
#include "encoder/setup/subtitle_request.h"
#include "encoder/setup/tv_system.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora::encoder {

using contract::kClipSideMax;
using contract::kDefaultMuxRateKbits;
using contract::kDefaultVbvUnits;
using contract::kMotionLevelMax;
using contract::kMuxRateKbitsMax;
using contract::kMuxRateKbitsMin;
using contract::kVbvUnitsMax;
inline constexpr int kDefaultMotionLevel = 2;
inline constexpr int kDefaultAudioKbits = 128;

// What one command line asks for, before the input is known.
struct Options {
    enum class Action { Run, Help, Version, MakeDisc };
    Action action = Action::Run;

    bool ignoreErrors = false;                // -e
    std::optional<std::string> parameterFile; // -p
    bool forceStereo = false;                 // -j
    int motionLevel = kDefaultMotionLevel;    // -m
    bool videoCd = false;                     // -v
    std::optional<TvSystem> tvSystem; // --tv=pal|ntsc, else from the parameter file or the source
    int systemKbits = kDefaultMuxRateKbits;  // -s
    int vbvUnits = kDefaultVbvUnits;         // -y, 16 kbit units, 0 = chosen from the rate
    std::optional<std::pair<int, int>> clip; // -c W H
    bool videoOnly = false;                  // -n
    std::optional<int> frameRateCode;        // -f 1..5
    bool frameRateUnchosen = false;          // -f 0: the window's box checked, no rate chosen
    int audioLayer = 2;                      // -l
    int audioKbits = kDefaultAudioKbits;     // -a
    bool overwrite = false;                  // --overwrite
    std::optional<int> discMinutes;          // --disc[=MINUTES]: disc images after -v
    bool audioKbitsGiven = false;
    SubtitleRequest subtitles; // --subtitles=N|FILE, --no-subtitles
    double chapterMinutes =
        disc::kDefaultChapterMinutes; // --chapters=MINUTES: an entry point every so often, 0 none
    bool menu = true;                 // --no-menu: no menu on a disc of several films

    // --make-disc[=MINUTES] FILM... NAME: the films in play order and the images' name.
    std::vector<std::string> films;
    std::string discName;

    std::string inputPath;
    std::string outputPath; // empty: derived from the input
};

// Parses the arguments after the program name; throws EncoderError(Usage) with one line
// naming the option, the value and what is allowed.
Options parseOptions(std::span<const std::string_view> args);

// The allowed audio bitrates of an MPEG-1 audio layer, ascending.
std::span<const std::int32_t> audioBitrates(int layer);
// Whether a Layer II bitrate may carry the given number of coded channels (ISO/IEC 11172-3
// allows only some bitrate/mode pairs in Layer II).
bool layer2BitrateAllowed(int kbits, int codedChannels);

std::string usageText();

} // namespace velmora::encoder
