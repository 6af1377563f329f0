#pragma once

#include "encoder/setup/plan.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::encoder::disc {

// The disc lengths a Video CD image is sized for, in minutes: 8 cm discs first.
inline constexpr std::array kDiscMinutes{21, 24, 74, 80, 90, 99};
inline constexpr int kDefaultDiscMinutes = 80;

inline constexpr int kSectorsPerSecond = 75;
// What one Video CD sector carries of the MPEG stream, and what it takes in a raw image.
inline constexpr int kMpegBytesPerSector = kVideoCdPacketSize;
inline constexpr int kRawBytesPerSector = 2352;
// What vcdimager adds to one MPEG track on a Video CD 2.0 (ISO 9660 area, INFO and ENTRIES,
// the track's pregap, front and rear margins), measured with vcd-info on its images.
inline constexpr std::int64_t kImageOverheadSectors = 675;

// Room left on each disc for what cutting adds to a part (the muxer's head start, a few padding
// sectors): two seconds of sectors.
inline constexpr std::int64_t kCutMarginSectors = 2 * kSectorsPerSecond;

bool discMinutesAllowed(int minutes);
// The sectors an image may take on a disc of that length: the lead-in's two seconds before
// the first track are not in the image.
std::int64_t discCapacitySectors(int minutes);
// The sectors an MPEG file of that many bytes fills as a track.
std::int64_t mpegSectors(std::int64_t mpegBytes);
// The sectors of the image vcdimager makes from an MPEG file of that many bytes.
std::int64_t imageSectors(std::int64_t mpegBytes);

// The most MPEG bytes one part of a cut film may have on a disc of that length.
std::int64_t maxPartBytes(int minutes);
// How many discs a film of that many MPEG bytes needs; the cut may need one more when the
// film's groups of pictures are long.
int discsNeeded(std::int64_t mpegBytes, int minutes);

// How a film is laid out on discs: each part's share of the MPEG file and the image it gives.
struct ImageFiles {
    std::string cue;
    std::string bin;
    std::string label; // the ISO 9660 volume label
    std::string album; // the album of a cut film's discs
};
// The images beside the MPEG file: NAME.cue/.bin for one disc, NAME-1.cue/.bin, NAME-2... for
// more; `part` counts from 1, 0 for the only one.
ImageFiles imageFiles(const std::string& mpegPath, int part);
// A character of the images' file names that a cue sheet's FILE "NAME" line cannot hold: the
// format has no escape for a quote, and a line break ends the line. None for a name it can.
std::optional<char> cueBreakingCharacter(const std::string& mpegPath);
// The image files of earlier runs that this one could replace, whatever their number.
std::vector<std::string> existingImageFiles(const std::string& mpegPath);

// An ISO 9660 volume label from the output's name: A-Z, 0-9 and _, at most 32 characters,
// ending in _N for part N; a name with nothing usable gets kFallbackLabel.
inline constexpr std::string_view kFallbackLabel = "VIDEOCD";
std::string volumeLabel(std::string_view name, int part);
// The album the discs of a cut film form (INFO.VCD's 16-character album id), so a player can
// ask for the next one: the label without its part number.
std::string albumId(std::string_view name);

} // namespace velmora::encoder::disc
