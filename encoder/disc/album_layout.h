#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmora::encoder::disc {

// What vcdimager adds to a disc for each MPEG track after the first (its pregap and margins),
// and for a menu (the play sequence, the list of lists and one still per page), measured with
// vcd-info on vcdxbuild's images; the still's allowance is generous.
inline constexpr std::int64_t kTrackOverheadSectors = 225;
inline constexpr std::int64_t kMenuOverheadSectors = 200;
inline constexpr std::int64_t kMenuPageSectors = 150;
// The films one menu page lists, so the names stay large on a TV.
inline constexpr int kFilmsPerPage = 6;
// The menu pages a disc of that many films needs.
constexpr std::size_t menuPages(std::size_t films) {
    return (films + kFilmsPerPage - 1) / kFilmsPerPage;
}
// ENTRIES.VCD holds this many entry points a disc.
inline constexpr int kMaxEntries = 500;
inline constexpr double kDefaultChapterMinutes = 5;

// One film's piece on a disc: the whole film, or part `part` (from 0) of a film cut across discs.
struct DiscItem {
    std::size_t film = 0;
    std::size_t part = 0;
    std::size_t parts = 1;
};
using DiscPlan = std::vector<std::vector<DiscItem>>;

// The MPEG bytes of each film, and, for a film longer than a disc, of each of its parts; the
// discs they go on, in order: a disc takes films while they fit, a film that does not fit the
// space left starts the next disc.
DiscPlan planDiscs(const std::vector<std::vector<std::int64_t>>& partBytes, int minutes, bool menu);
// The discs that films of these many MPEG bytes take before they are read: a film longer than a
// disc counts as parts of equal size, as many as discsNeeded gives.
std::size_t discsForFilms(const std::vector<std::int64_t>& filmBytes, int minutes, bool menu);
// The sectors of one disc's image holding tracks of these many MPEG bytes.
std::int64_t albumImageSectors(const std::vector<std::int64_t>& trackBytes, bool menu);
// Whether a disc of these films gets a menu: two or more, unless the user said no.
bool discHasMenu(std::size_t films, bool menu);

// Where the chapters of one track start, in seconds from its start: every `minutes` within it
// at the first of `starts` (the seconds where a player can begin) from there on; the track's own
// start is its first entry and not among them. Zero minutes: none.
std::vector<double> chapterSeconds(const std::vector<double>& starts, double length,
                                   double minutes);

// The play sequence vcdxbuild builds a disc from.
struct AlbumDisc {
    std::string label;
    std::string album; // INFO.VCD's album id
    int volume = 1;
    int volumes = 1;
    struct Track {
        std::string mpeg;             // the file's path
        std::vector<double> chapters; // seconds from its start
    };
    std::vector<Track> tracks;
    std::vector<std::string> menuPages; // a still's path per page; none: no menu
};
// vcdxbuild's XML for the disc; every name and path is escaped, since names are the user's.
std::string albumXml(const AlbumDisc& disc);
// Text as XML character data or an attribute's value.
std::string xmlEscaped(const std::string& text);

} // namespace velmora::encoder::disc
