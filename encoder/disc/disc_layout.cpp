/*
 * Works out sizes and names for cutting an MPEG film onto disc images, and writes nothing itself.
 * Byte counts become sectors, which discsNeeded sets against a disc's capacity. Paths and labels
 * come from imageFiles, which the cue check and the search for existing files also call, so all
 * agree on the names. Part 0 means a single, unnumbered image; parts from 1 get a number.
 */
#include "encoder/disc/disc_layout.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <sys/stat.h>

namespace velmora::encoder::disc {
namespace {

constexpr std::size_t kLabelMax = 32;
constexpr std::size_t kAlbumMax = 16;
// Far beyond any film on the shortest disc, and bounded, so looking for leftovers is cheap.
constexpr int kMostParts = 99;
constexpr std::int64_t kLeadInSectors = 2 * kSectorsPerSecond;

// The output without its .mpg, in any case: film.MPG gives film.cue.
std::string stemOf(const std::string& mpegPath) {
    constexpr std::string_view kExtension = ".mpg";
    const std::filesystem::path path(mpegPath);
    std::string extension = path.extension().string();
    std::ranges::transform(extension, extension.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // A file called just ".mpg" has no extension to std::filesystem, so it keeps its whole name.
    if (extension == kExtension && !path.stem().empty()) {
        return mpegPath.substr(0, mpegPath.size() - kExtension.size());
    }
    return mpegPath;
}

bool exists(const std::string& path) {
    struct stat st {};
    // lstat does not follow links, so a dangling symlink counts as existing too.
    return lstat(path.c_str(), &st) == 0;
}

} // namespace

bool discMinutesAllowed(int minutes) {
    return std::ranges::find(kDiscMinutes, minutes) != kDiscMinutes.end();
}

std::int64_t discCapacitySectors(int minutes) {
    return static_cast<std::int64_t>(minutes) * 60 * kSectorsPerSecond - kLeadInSectors;
}

std::int64_t mpegSectors(std::int64_t mpegBytes) {
    // Rounds up: one byte past a full sector takes another whole sector.
    return (mpegBytes + kMpegBytesPerSector - 1) / kMpegBytesPerSector;
}

std::int64_t imageSectors(std::int64_t mpegBytes) {
    return mpegSectors(mpegBytes) + kImageOverheadSectors;
}

std::int64_t maxPartBytes(int minutes) {
    return (discCapacitySectors(minutes) - kImageOverheadSectors - kCutMarginSectors) *
           kMpegBytesPerSector;
}

std::optional<char> cueBreakingCharacter(const std::string& mpegPath) {
    // Only the bin's own name is written into the cue; its folder may hold anything.
    const std::string name = std::filesystem::path(imageFiles(mpegPath, 0).bin).filename().string();
    // Part 0 is enough to test, since numbered parts add only a hyphen and digits.
    const std::size_t at = name.find_first_of("\"\n\r");
    if (at == std::string::npos) {
        return std::nullopt;
    }
    return name[at];
}

int discsNeeded(std::int64_t mpegBytes, int minutes) {
    // An uncut film needs no cut margin, so it may fill the disc beyond maxPartBytes.
    if (imageSectors(mpegBytes) <= discCapacitySectors(minutes)) {
        return 1;
    }
    const std::int64_t part = maxPartBytes(minutes);
    return static_cast<int>((mpegBytes + part - 1) / part);
}

ImageFiles imageFiles(const std::string& mpegPath, int part) {
    const std::string stem = stemOf(mpegPath) + (part > 0 ? "-" + std::to_string(part) : "");
    const std::string name = std::filesystem::path(stemOf(mpegPath)).filename().string();
    // The label gets the part number, while the album id is the same for every part.
    return {stem + ".cue", stem + ".bin", volumeLabel(name, part), albumId(name)};
}

std::vector<std::string> existingImageFiles(const std::string& mpegPath) {
    std::vector<std::string> found;
    // Goes on past gaps, so leftovers of a longer set are found even where lower numbers are
    // absent.
    for (int part = 0; part <= kMostParts; ++part) {
        const ImageFiles files = imageFiles(mpegPath, part);
        for (const std::string& path : {files.cue, files.bin}) {
            if (exists(path)) {
                found.push_back(path);
            }
        }
    }
    return found;
}

std::string volumeLabel(std::string_view name, int part) {
    std::string label;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) != 0 && byte < 0x80) {
            // "My film (2)" as part 1 becomes MY_FILM_2_1: a run of other characters gives one
            // underscore.
            label += static_cast<char>(std::toupper(byte));
        } else if (!label.empty() && label.back() != '_') {
            // Spaces, dots and letters ISO 9660 lacks each part words.
            label += '_';
        }
    }
    while (!label.empty() && label.back() == '_') {
        label.pop_back();
    }
    if (label.empty()) {
        label = kFallbackLabel;
    }
    const std::string suffix = part > 0 ? "_" + std::to_string(part) : "";
    // Shortens the name, not the suffix: 40 letters with part 12 keep 29, then "_12" makes 32.
    label.resize(std::min(label.size(), kLabelMax - suffix.size()));
    while (label.size() > 1 && label.back() == '_') {
        label.pop_back();
    }
    return label + suffix;
}

std::string albumId(std::string_view name) {
    std::string album = volumeLabel(name, 0);
    album.resize(std::min(album.size(), kAlbumMax));
    // The cut may land just after an underscore, so trim again.
    while (album.size() > 1 && album.back() == '_') {
        album.pop_back();
    }
    return album;
}

} // namespace velmora::encoder::disc
