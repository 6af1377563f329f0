// The disc step's decisions without a disc: lengths and sizes, names and labels, where a film may
// be cut and how it is divided, and vcdimager's warnings in our words.
#include "encoder/disc/album_layout.h"
#include "encoder/disc/disc_image.h"
#include "encoder/disc/disc_layout.h"
#include "encoder/disc/film_parts.h"
#include "encoder/disc/menu_still.h"
#include "encoder/disc/vcdimager.h"
#include "tests/support/row_name.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace velmora::encoder::disc {
namespace {

using test::PrintTo;
using test::RowName;

TEST(DiscLayout, CapacityIsTheDiscWithoutItsLeadInAndImagesCountVcdimagersOverhead) {
    EXPECT_EQ(discCapacitySectors(80), 360000 - 150);
    EXPECT_EQ(discCapacitySectors(21), 94500 - 150);
    // Measured: a 4486-sector MPEG file gave vcdimager's 5161-sector image.
    EXPECT_EQ(imageSectors(4486LL * 2324), 5161);
    EXPECT_EQ(imageSectors(4486LL * 2324 + 1), 5162);
    for (const int minutes : kDiscMinutes) {
        EXPECT_TRUE(discMinutesAllowed(minutes));
    }
    EXPECT_FALSE(discMinutesAllowed(75));
    EXPECT_TRUE(discMinutesAllowed(kDefaultDiscMinutes));
    // Measured too: a 25-minute Video CD of 260536668 bytes.
    EXPECT_EQ(discsNeeded(260536668, 80), 1);
    EXPECT_EQ(discsNeeded(260536668, 21), 2);
    EXPECT_EQ(discsNeeded(maxPartBytes(21) * 3, 21), 3);
    EXPECT_EQ(discsNeeded(maxPartBytes(21) * 3 + 1, 21), 4);
}

struct Naming {
    std::string name;
    std::string mpeg;
    int part;
    std::string cue;
    std::string bin;
    std::string label;
};

class ImagesAreNamed : public testing::TestWithParam<Naming> {};

TEST_P(ImagesAreNamed, AfterTheOutputWithAPartNumberWhenSplit) {
    const Naming& c = GetParam();
    const ImageFiles files = imageFiles(c.mpeg, c.part);
    EXPECT_EQ(files.cue, c.cue);
    EXPECT_EQ(files.bin, c.bin);
    EXPECT_EQ(files.label, c.label);
}

INSTANTIATE_TEST_SUITE_P(
    DiscLayout, ImagesAreNamed,
    testing::Values(Naming{"one disc", "dir/film.mpg", 0, "dir/film.cue", "dir/film.bin", "FILM"},
                    Naming{"second disc", "dir/film.mpg", 2, "dir/film-2.cue", "dir/film-2.bin",
                           "FILM_2"},
                    Naming{"upper-case extension", "FILM.MPG", 0, "FILM.cue", "FILM.bin", "FILM"},
                    Naming{"no .mpg", "dir/film.mpeg", 1, "dir/film.mpeg-1.cue",
                           "dir/film.mpeg-1.bin", "FILM_MPEG_1"},
                    Naming{"dot folder", "a.b/x", 0, "a.b/x.cue", "a.b/x.bin", "X"}),
    RowName());

// The cue sheet names the bin between quotes on one line: nothing can escape a quote there.
struct CueName {
    std::string name;
    std::string mpeg;
    std::optional<char> breaking;
};

class CueSheetNames : public testing::TestWithParam<CueName> {};

TEST_P(CueSheetNames, RefuseOnlyWhatBreaksTheFileLine) {
    EXPECT_EQ(cueBreakingCharacter(GetParam().mpeg), GetParam().breaking);
}

INSTANTIATE_TEST_SUITE_P(
    DiscLayout, CueSheetNames,
    testing::Values(CueName{"plain", "dir/film.mpg", {}},
                    CueName{"blanks, Chinese, a leading dash", "dir/-我的 電影.mpg", {}},
                    CueName{"apostrophe, backslash, tab", "it's\\a\tb.mpg", {}},
                    CueName{"a quote", "say \"hi\".mpg", '"'},
                    CueName{"a quote in the folder only", "a\"b/film.mpg", {}},
                    CueName{"a line break", "two\nlines.mpg", '\n'},
                    CueName{"a carriage return", "dos\r.mpg", '\r'}),
    RowName());

struct Label {
    std::string name;
    std::string text;
    int part;
    std::string label;
};

class VolumeLabels : public testing::TestWithParam<Label> {};

TEST_P(VolumeLabels, KeepToIso9660) {
    const Label& c = GetParam();
    const std::string label = volumeLabel(c.text, c.part);
    EXPECT_EQ(label, c.label);
    EXPECT_LE(label.size(), 32u);
    EXPECT_EQ(label.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    DiscLayout, VolumeLabels,
    testing::Values(Label{"words and digits", "My Film (2003)", 0, "MY_FILM_2003"},
                    Label{"runs of signs are one underscore", "a -- b..c", 0, "A_B_C"},
                    Label{"Chinese only", "我的電影", 0, "VIDEOCD"},
                    Label{"Chinese only, split", "我的電影", 3, "VIDEOCD_3"},
                    Label{"Chinese and digits", "電影2", 1, "2_1"},
                    Label{"nothing at all", "", 0, "VIDEOCD"},
                    Label{"long", std::string(40, 'x'), 0, std::string(32, 'X')},
                    Label{"long, split: the number stays", std::string(40, 'x'), 12,
                          std::string(29, 'X') + "_12"},
                    Label{"cut before an underscore", std::string(30, 'x') + " y", 2,
                          std::string(30, 'X') + "_2"}),
    RowName());

TEST(DiscLayout, TheDiscsOfACutFilmFormOneAlbum) {
    EXPECT_EQ(albumId("My Film"), "MY_FILM");
    EXPECT_EQ(albumId("The Longest Film Title Ever"), "THE_LONGEST_FILM");
    EXPECT_EQ(albumId("abcdefghijklmno pq"), "ABCDEFGHIJKLMNO");
    EXPECT_EQ(albumId("我的電影"), "VIDEOCD");
}

// One coded picture as an encoder writes it, with the headers a group starts with.
std::vector<std::uint8_t> picture(bool sequence, bool gop, bool closed, int type) {
    std::vector<std::uint8_t> data;
    if (sequence) {
        // 352x288, 25 Hz, 1150 kbit/s, VBV 20 units.
        data.insert(data.end(), {0, 0, 1, 0xB3, 0x16, 0x01, 0x20, 0x13, 0x02, 0xCE, 0xE0, 0xA4});
    }
    if (gop) {
        data.insert(data.end(),
                    {0, 0, 1, 0xB8, 0, 0x08, 0, static_cast<std::uint8_t>(closed ? 0x40 : 0)});
    }
    data.insert(data.end(), {0, 0, 1, 0x00, 0x00, static_cast<std::uint8_t>(type << 3), 0xFF});
    // Slice data that happens to hold a start-code-like run must not be read as headers.
    data.insert(data.end(), {0, 0, 1, 0x01, 0, 0, 1, 0xB8, 0, 0, 0, 0x40});
    return data;
}

TEST(FilmParts, HeadersOfAPictureAreRead) {
    const PictureHeaders first = readPictureHeaders(picture(true, true, true, 1));
    EXPECT_TRUE(first.sequenceHeader);
    EXPECT_TRUE(first.gopHeader);
    EXPECT_TRUE(first.closedGop);
    EXPECT_EQ(first.type, PictureType::I);
    EXPECT_EQ(first.vbvBufferUnits, 20);
    const PictureHeaders later = readPictureHeaders(picture(false, false, false, 3));
    EXPECT_FALSE(later.sequenceHeader);
    EXPECT_FALSE(later.gopHeader);
    EXPECT_EQ(later.type, PictureType::B);
    EXPECT_EQ(readPictureHeaders(std::vector<std::uint8_t>{0, 0, 1}).type, PictureType::Unknown);
}

// In decoding order; "S" a sequence header, "G" an open GOP header, "C" a closed one.
struct Starts {
    std::string name;
    std::vector<std::string> pictures;
    std::vector<bool> clean;
};

class DiscStarts : public testing::TestWithParam<Starts> {};

TEST_P(DiscStarts, OnlyWhereAGroupNeedsNothingBefore) {
    std::vector<PictureHeaders> headers;
    for (const std::string& p : GetParam().pictures) {
        const int type = p.back() == 'I' ? 1 : p.back() == 'P' ? 2 : 3;
        headers.push_back(readPictureHeaders(picture(p.find('S') != std::string::npos,
                                                     p.find_first_of("GC") != std::string::npos,
                                                     p.find('C') != std::string::npos, type)));
    }
    EXPECT_EQ(cleanStarts(headers), GetParam().clean);
}

INSTANTIATE_TEST_SUITE_P(
    FilmParts, DiscStarts,
    testing::Values(
        Starts{"no B-pictures: every group", {"SGI", "P", "P", "SGI", "P"}, {1, 0, 0, 1, 0}},
        Starts{"closed groups with B-pictures",
               {"SCI", "P", "B", "B", "SCI", "B", "B", "P"},
               {1, 0, 0, 0, 1, 0, 0, 0}},
        Starts{"open groups with B-pictures",
               {"SGI", "P", "B", "SGI", "B", "B", "P"},
               {1, 0, 0, 0, 0, 0, 0}},
        Starts{"open group whose I-picture is followed by P",
               {"SGI", "B", "SGI", "P", "B"},
               {0, 0, 1, 0, 0}},
        Starts{"a group without a sequence header", {"SGI", "P", "GI", "P"}, {1, 0, 0, 0}},
        Starts{"a sequence header before a P-picture", {"SGI", "SGP", "P"}, {1, 0, 0}}),
    RowName());

// A clean start every 10 bytes of a 1000-byte film.
std::vector<CutPoint> every10Bytes() {
    std::vector<CutPoint> points;
    for (std::int64_t pos = 10; pos < 1000; pos += 10) {
        points.push_back({static_cast<std::size_t>(pos), pos * 90, pos * 90, pos});
    }
    return points;
}

struct Division {
    std::string name;
    std::vector<CutPoint> points;
    std::int64_t maxPart;
    bool possible;
    std::vector<std::int64_t> cuts;
};

class Cuts : public testing::TestWithParam<Division> {};

TEST_P(Cuts, FitEveryDiscAndMakeAboutEqualParts) {
    const Division& c = GetParam();
    const auto cuts = chooseCuts(c.points, 1000, c.maxPart);
    std::vector<std::int64_t> at;
    for (const CutPoint& cut : cuts.value_or(std::vector<CutPoint>{})) {
        at.push_back(cut.bytePos);
    }
    EXPECT_EQ(cuts.has_value(), c.possible);
    EXPECT_EQ(at, c.cuts);
    std::int64_t start = 0;
    for (const std::int64_t pos : at) {
        EXPECT_LE(pos - start, c.maxPart);
        start = pos;
    }
    if (cuts) {
        EXPECT_LE(1000 - start, c.maxPart);
    }
}

INSTANTIATE_TEST_SUITE_P(
    FilmParts, Cuts,
    testing::Values(Division{"fits one disc", every10Bytes(), 1000, true, {}},
                    Division{
                        "two halves, not a full disc and a rest", every10Bytes(), 900, true, {500}},
                    Division{"three about equal parts", every10Bytes(), 400, true, {330, 670}},
                    Division{"only late starts: the fullest first parts",
                             {{1, 0, 0, 300}, {2, 0, 0, 900}},
                             600,
                             true,
                             {300, 900}},
                    Division{"groups longer than a disc", {{1, 0, 0, 700}}, 600, false, {}},
                    Division{"no clean start at all", {}, 600, false, {}}),
    RowName());

TEST(Vcdimager, WarningsArePassedOnInOurWordsAndLossIsAFailure) {
    const ImagerWarning shortFilm = imagerWarning("mpeg stream shorter than 75 sectors");
    EXPECT_NE(shortFilm.message.chinese.find("不到一秒"), std::string::npos);
    EXPECT_EQ(shortFilm.message.english.find("sectors"), std::string::npos);
    EXPECT_FALSE(shortFilm.losesFilm);
    const ImagerWarning lost = imagerWarning(
        "bad packet at packet #43 (stream byte offset 99932) -- remaining 68 bytes of stream "
        "will be ignored");
    EXPECT_TRUE(lost.losesFilm);
    const ImagerWarning unknown = imagerWarning("something new");
    EXPECT_NE(unknown.message.chinese.find("something new"), std::string::npos);
    EXPECT_NE(unknown.message.english.find("something new"), std::string::npos);
    EXPECT_FALSE(unknown.losesFilm);
}

TEST(DiscMessages, DiscsImagesAndTheProgressLine) {
    EXPECT_EQ(discsNeededMessage(1, 80).chinese, "這部影片可放進一片 80 分鐘的光碟。");
    EXPECT_EQ(discsNeededMessage(2, 21).chinese, "這部影片需要 2 片 21 分鐘的光碟。");
    DiscResult result;
    result.minutes = 21;
    result.images.push_back({imageFiles("d/f.mpg", 1), 750, 133438368, 56734});
    result.images.push_back({imageFiles("d/f.mpg", 2), 749.96, 133417200, 56725});
    const std::vector<Message> lines = discResultMessages(result);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1].chinese, "光碟映像 d/f-1.cue（f-1.bin）：長度 12:30，133.4 MB，標籤 F_1。");
    EXPECT_EQ(lines[2].english, "disc image d/f-2.cue (f-2.bin): 12:30, 133.4 MB, label F_2.");
    EXPECT_EQ(discProgressLine({0.426, {"讀取影片", "reading the film"}}),
              "43%  讀取影片  reading the film");
}

// The burn hint is a command to paste into a shell: the cue stays one word.
struct BurnHint {
    std::string name;
    std::string mpeg;
    int discs;
    std::string command;
};

class BurnHints : public testing::TestWithParam<BurnHint> {};

TEST_P(BurnHints, NameTheFirstCueAsOneShellWord) {
    const BurnHint& c = GetParam();
    DiscResult result;
    for (int part = c.discs > 1 ? 1 : 0; part <= (c.discs > 1 ? c.discs : 0); ++part) {
        result.images.push_back({imageFiles(c.mpeg, part), 1, 1, 1});
    }
    const Message hint = burnMessage(result);
    EXPECT_NE(hint.chinese.find(c.command), std::string::npos) << hint.chinese;
    EXPECT_NE(hint.english.find(c.command), std::string::npos) << hint.english;
}

INSTANTIATE_TEST_SUITE_P(
    DiscMessages, BurnHints,
    testing::Values(
        BurnHint{"plain", "d/film.mpg", 1, "cdrdao write d/film.cue"},
        BurnHint{"Chinese and a leading dash", "./-電影.mpg", 1, "cdrdao write ./-電影.cue"},
        BurnHint{"a blank", "d/my film.mpg", 1, "cdrdao write 'd/my film.cue'"},
        BurnHint{"an apostrophe", "it's.mpg", 1, "cdrdao write 'it'\\''s.cue'"},
        BurnHint{"signs the shell reads", "a&b$(c).mpg", 1, "cdrdao write 'a&b$(c).cue'"},
        BurnHint{"split, a blank", "d/my film.mpg", 2, "cdrdao write 'd/my film-1.cue'"}),
    RowName());

} // namespace
} // namespace velmora::encoder::disc

namespace velmora::encoder::disc {
namespace {

// A film of that many minutes at the Video CD's rate: one sector of MPEG per 75th of a second.
std::int64_t filmBytes(double minutes) {
    return static_cast<std::int64_t>(minutes * 60 * kSectorsPerSecond) * kMpegBytesPerSector;
}

std::vector<std::size_t> filmsPerDisc(const DiscPlan& plan) {
    std::vector<std::size_t> counts;
    for (const auto& disc : plan) {
        counts.push_back(disc.size());
    }
    return counts;
}

TEST(AlbumPlan, WholeFilmsFillDiscsInOrderAndOnlyALongerOneIsCut) {
    // Four 25-minute films on 74-minute discs: a third would not fit beside two.
    const std::vector<std::vector<std::int64_t>> four(4, {filmBytes(25)});
    EXPECT_EQ(filmsPerDisc(planDiscs(four, 74, true)), (std::vector<std::size_t>{2, 2}));
    // A film that does not fit the space left starts the next disc; a short one after it joins.
    const std::vector<std::vector<std::int64_t>> mixed{
        {filmBytes(50)}, {filmBytes(30)}, {filmBytes(10)}};
    EXPECT_EQ(filmsPerDisc(planDiscs(mixed, 74, true)), (std::vector<std::size_t>{1, 2}));
    // Parts of a cut film each take a disc, and the next film may share the last part's.
    const std::vector<std::vector<std::int64_t>> cut{{filmBytes(60), filmBytes(60)},
                                                     {filmBytes(10)}};
    const DiscPlan plan = planDiscs(cut, 74, true);
    ASSERT_EQ(filmsPerDisc(plan), (std::vector<std::size_t>{1, 2}));
    EXPECT_EQ(plan[1][0].part, 1u);
    EXPECT_EQ(plan[1][1].film, 1u);
    // Each disc's image fits its disc.
    for (const auto& disc : planDiscs(four, 74, true)) {
        std::vector<std::int64_t> bytes;
        for (const DiscItem& item : disc) {
            bytes.push_back(four[item.film][item.part]);
        }
        EXPECT_LE(albumImageSectors(bytes, true), discCapacitySectors(74));
    }
}

struct ChapterCase {
    std::string name;
    std::vector<double> starts;
    double length;
    double minutes;
    std::vector<double> expected;
};

class Chapters : public testing::TestWithParam<ChapterCase> {};

TEST_P(Chapters, FallOnTheFirstStartFromEachDueMinute) {
    const ChapterCase& row = GetParam();
    EXPECT_EQ(chapterSeconds(row.starts, row.length, row.minutes), row.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, Chapters,
    testing::Values(
        ChapterCase{"EveryFiveMinutes", {290, 300, 310, 600, 900}, 1000, 5, {300, 600, 900}},
        ChapterCase{"LateStartsPushTheNextOn", {310, 650}, 700, 5, {310, 650}},
        ChapterCase{"NoneAtZero", {300, 600}, 700, 0, {}},
        ChapterCase{"ShortFilm", {10}, 200, 5, {}},
        ChapterCase{"OneStartServesOneChapter", {700}, 800, 5, {700}}),
    RowName());

struct EscapeCase {
    std::string name;
    std::string text;
    std::string expected;
};

class XmlNames : public testing::TestWithParam<EscapeCase> {};

TEST_P(XmlNames, AreDataInTheDiscsXml) {
    const EscapeCase& row = GetParam();
    EXPECT_EQ(xmlEscaped(row.text), row.expected);
    AlbumDisc disc{"LABEL", "ALBUM", 1, 1, {{"/f/" + row.text, {}}, {"/g.mpg", {}}}, {"/m.mpg"}};
    const std::string xml = albumXml(disc);
    EXPECT_NE(xml.find("src=\"/f/" + row.expected + "\""), std::string::npos) << xml;
}

INSTANTIATE_TEST_SUITE_P(Rows, XmlNames,
                         testing::Values(EscapeCase{"Signs", "a&b <c> \"d\".mpg",
                                                    "a&amp;b &lt;c&gt; &quot;d&quot;.mpg"},
                                         EscapeCase{"Apostrophe", "it's.mpg", "it&apos;s.mpg"},
                                         EscapeCase{"Chinese", "第二部影片.mpg", "第二部影片.mpg"}),
                         RowName());

TEST(AlbumXml, AMenuPerPageNumbersFilmsAcrossPagesAndEveryFilmReturnsToItsPage) {
    AlbumDisc disc{"L", "A", 1, 1, {}, {"/m1.mpg", "/m2.mpg"}};
    for (int k = 0; k < kFilmsPerPage + 1; ++k) {
        disc.tracks.push_back({"/f.mpg", {}});
    }
    const std::string xml = albumXml(disc);
    EXPECT_NE(
        xml.find("<selection id=\"menu-2\">\n      <bsn>7</bsn>\n      <prev ref=\"menu-1\"/>"),
        std::string::npos)
        << xml;
    EXPECT_NE(xml.find("<playlist id=\"play-7\">\n      <next ref=\"menu-2\"/>\n      <return "
                       "ref=\"menu-2\"/>"),
              std::string::npos);
    disc.menuPages.clear();
    EXPECT_EQ(albumXml(disc).find("<pbc>"), std::string::npos);
}

// A name is cut by its width on the screen, Chinese characters twice a Latin one's, and never
// inside a character.
TEST(MenuLines, NamesAreCutToTheirWidthWithAMark) {
    const MenuPage page{"合輯",
                        {"short", std::string(30, 'a'), "第一二三四五六七八九十一二三",
                         "ab第一二三四五六七八九十一二三"},
                        3};
    const std::vector<std::string> lines = menuLines(page);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "合輯");
    EXPECT_EQ(lines[1], "3. short");
    EXPECT_EQ(lines[2], "4. " + std::string(23, 'a') + "…");
    EXPECT_EQ(lines[3], "5. 第一二三四五六七八九十…");
    EXPECT_EQ(lines[4], "6. ab第一二三四五六七八九…");
    EXPECT_EQ(lines[5], "按數字鍵播放 Press a number");
}

} // namespace
} // namespace velmora::encoder::disc
