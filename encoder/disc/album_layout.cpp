/*
 * Decides which films share a disc and writes the XML that vcdxbuild makes the disc from.
 * planDiscs adds pieces one at a time and asks albumImageSectors whether the image still fits;
 * discsForFilms runs the same planning on sizes alone, before the films are read. chapterSeconds
 * picks chapters from a track's possible starting points, and albumXml writes them as entries.
 * Nothing is kept between calls. The planned size counts a menu by discHasMenu, so whoever fills
 * AlbumDisc must decide on its menu pages by the same rule.
 */
#include "encoder/disc/album_layout.h"

#include "encoder/disc/disc_layout.h"
#include "encoder/text_format.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace velmora::encoder::disc {
namespace {

std::string seconds(double value) {
    // Down to the millisecond, so the entry never lands after the picture it names.
    char text[32];
    // 12.3456 gives "12.345", where the format's own rounding would give "12.346", past the start
    // it stands for.
    std::snprintf(text, sizeof text, "%.3f", std::floor(value * 1000) / 1000);
    return text;
}

} // namespace

bool discHasMenu(std::size_t films, bool menu) {
    // `films` counts the tracks on the disc, so a part of a cut film that shares its disc with
    // another film counts as one of the two.
    return menu && films >= 2;
}

std::int64_t albumImageSectors(const std::vector<std::int64_t>& trackBytes, bool menu) {
    std::int64_t sectors = kImageOverheadSectors;
    for (std::size_t k = 0; k < trackBytes.size(); ++k) {
        // The first track's overhead is already in kImageOverheadSectors. Seven tracks with a menu
        // add 6 * 225 for the later tracks, 200 for the menu and 2 * 150 for its pages: 1850
        // sectors beyond the tracks and the fixed part.
        sectors += mpegSectors(trackBytes[k]) + (k > 0 ? kTrackOverheadSectors : 0);
    }
    if (discHasMenu(trackBytes.size(), menu)) {
        const auto pages = static_cast<std::int64_t>(menuPages(trackBytes.size()));
        sectors += kMenuOverheadSectors + pages * kMenuPageSectors;
    }
    return sectors;
}

DiscPlan planDiscs(const std::vector<std::vector<std::int64_t>>& partBytes, int minutes,
                   bool menu) {
    // The margin is held back because the sizes here are estimates; the finished image is measured
    // against the full capacity.
    const std::int64_t capacity = discCapacitySectors(minutes) - kCutMarginSectors;
    DiscPlan discs;
    std::vector<std::int64_t> bytesOnDisc;
    for (std::size_t film = 0; film < partBytes.size(); ++film) {
        const std::size_t parts = partBytes[film].size();
        for (std::size_t part = 0; part < parts; ++part) {
            std::vector<std::int64_t> tried = bytesOnDisc;
            tried.push_back(partBytes[film][part]);
            // The whole candidate disc is measured again, since a further track can also bring in
            // the menu or one more page. A piece too large even for an empty disc still gets a
            // disc of its own: nothing is refused here.
            if (discs.empty() || albumImageSectors(tried, menu) > capacity) {
                discs.emplace_back();
                bytesOnDisc.clear();
            }
            discs.back().push_back({film, part, parts});
            bytesOnDisc.push_back(partBytes[film][part]);
        }
    }
    return discs;
}

std::size_t discsForFilms(const std::vector<std::int64_t>& filmBytes, int minutes, bool menu) {
    std::vector<std::vector<std::int64_t>> partBytes;
    for (const std::int64_t bytes : filmBytes) {
        const int parts = discsNeeded(bytes, minutes);
        // As many entries as there are parts, each of the same size; the division drops a
        // remainder of fewer bytes than there are parts.
        partBytes.emplace_back(static_cast<std::size_t>(parts), bytes / parts);
    }
    return planDiscs(partBytes, minutes, menu).size();
}

std::vector<double> chapterSeconds(const std::vector<double>& starts, double length,
                                   double minutes) {
    std::vector<double> chapters;
    if (minutes <= 0) {
        // A step of zero would never reach `length`, and the loop below would not end.
        return chapters;
    }
    const double step = minutes * 60;
    for (double due = step; due < length; due += step) {
        // The binary search needs `starts` in ascending order.
        const auto at = std::ranges::lower_bound(starts, due);
        if (at == starts.end()) {
            break;
        }
        if (chapters.empty() || *at > chapters.back()) {
            chapters.push_back(*at);
        }
        // The next chapter is counted from the start found, not from a fixed grid, so chapters are
        // at least a step apart. With 5 minutes, a length of 1000 and starts at 299.5, 300.5, 610
        // and 910, the chapters are 300.5, 610 and 910; the next would be due at 1210, past the
        // end.
        due = std::max(due, *at);
    }
    return chapters;
}

std::string xmlEscaped(const std::string& text) {
    std::string escaped;
    // One pass over the bytes, so the ampersand of an entity just written is not escaped again.
    // The bytes of a multibyte UTF-8 character match none of the cases and pass through unchanged.
    for (const char c : text) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        case '\'':
            escaped += "&apos;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

std::string albumXml(const AlbumDisc& disc) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<!DOCTYPE videocd PUBLIC \"-//GNU//DTD VideoCD//EN\" "
                      "\"http://www.gnu.org/software/vcdimager/videocd.dtd\">\n"
                      "<videocd xmlns=\"http://www.gnu.org/software/vcdimager/1.0/\" class=\"vcd\" "
                      "version=\"2.0\">\n";
    xml += format("  <info>\n    <album-id>{}</album-id>\n    <volume-count>{}</volume-count>\n"
                  "    <volume-number>{}</volume-number>\n    <restriction>0</restriction>\n"
                  "  </info>\n",
                  xmlEscaped(disc.album), disc.volumes, disc.volume);
    xml += format("  <pvd>\n    <volume-id>{}</volume-id>\n"
                  "    <system-id>CD-RTOS CD-BRIDGE</system-id>\n  </pvd>\n",
                  xmlEscaped(disc.label));
    // The stills are declared here and shown by the selections below, which refer to them by the
    // same "still-" ids.
    if (!disc.menuPages.empty()) {
        xml += "  <segment-items>\n";
        for (std::size_t p = 0; p < disc.menuPages.size(); ++p) {
            xml += format("    <segment-item src=\"{}\" id=\"still-{}\"/>\n",
                          xmlEscaped(disc.menuPages[p]), p + 1);
        }
        xml += "  </segment-items>\n";
    }
    xml += "  <sequence-items>\n";
    for (std::size_t t = 0; t < disc.tracks.size(); ++t) {
        const AlbumDisc::Track& track = disc.tracks[t];
        xml += format("    <sequence-item src=\"{}\" id=\"film-{}\">\n", xmlEscaped(track.mpeg),
                      t + 1);
        for (std::size_t c = 0; c < track.chapters.size(); ++c) {
            // Chapter ids start at 2 because the track's own start counts as its first entry.
            xml += format("      <entry id=\"chapter-{}-{}\">{}</entry>\n", t + 1, c + 2,
                          seconds(track.chapters[c]));
        }
        xml += "    </sequence-item>\n";
    }
    xml += "  </sequence-items>\n";
    if (!disc.menuPages.empty()) {
        // Number keys pick a film by its number on the disc; a film ends, and Return goes, back to
        // the page that lists it.
        xml += "  <pbc>\n";
        const std::size_t pages = disc.menuPages.size();
        // The pages come from menuPages but the films from tracks: with fewer stills than the
        // tracks need, the last films would be on no page.
        for (std::size_t p = 0; p < pages; ++p) {
            const std::size_t first = p * kFilmsPerPage;
            const std::size_t last = std::min(disc.tracks.size(), first + kFilmsPerPage);
            // bsn is the number of the page's first choice, so numbering runs on across pages.
            // With 8 films the second page has first = 6 and last = 8: it starts at 7 and offers
            // play-7 and play-8.
            xml +=
                format("    <selection id=\"menu-{}\">\n      <bsn>{}</bsn>\n", p + 1, first + 1);
            if (p > 0) {
                xml += format("      <prev ref=\"menu-{}\"/>\n", p);
            }
            if (p + 1 < pages) {
                xml += format("      <next ref=\"menu-{}\"/>\n", p + 2);
            }
            xml += format("      <return ref=\"menu-{}\"/>\n      <wait>-1</wait>\n"
                          "      <loop jump-timing=\"immediate\">1</loop>\n"
                          "      <play-item ref=\"still-{}\"/>\n",
                          p + 1, p + 1);
            for (std::size_t t = first; t < last; ++t) {
                xml += format("      <select ref=\"play-{}\"/>\n", t + 1);
            }
            xml += "    </selection>\n";
        }
        for (std::size_t t = 0; t < disc.tracks.size(); ++t) {
            // The same division as in the page loop: track index 5 belongs to page 1, index 6 to
            // page 2.
            const std::size_t page = t / kFilmsPerPage + 1;
            xml += format("    <playlist id=\"play-{}\">\n      <next ref=\"menu-{}\"/>\n"
                          "      <return ref=\"menu-{}\"/>\n      <wait>0</wait>\n"
                          "      <play-item ref=\"film-{}\"/>\n    </playlist>\n",
                          t + 1, page, page, t + 1);
        }
        xml += "  </pbc>\n";
    }
    xml += "</videocd>\n";
    return xml;
}

} // namespace velmora::encoder::disc
