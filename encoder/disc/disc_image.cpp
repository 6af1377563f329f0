/*
 * Makes Video CD images, a .bin and a .cue per disc, from films that are already Video CD streams,
 * and words the messages about them. checkAlbum refuses unsuitable films; makeAlbum repeats that
 * check, indexes and cuts the films, plans the discs and claims the output names. Then, disc by
 * disc, it writes cut parts and menu stills and runs vcdimager or vcdxbuild into temporary files.
 * Those files are committed only after the last disc has passed its size check. Each AlbumFilm
 * carries its index, cuts and part writer through these steps, and parts must be cut in order.
 */
#include "encoder/disc/disc_image.h"

#include "encoder/disc/film_parts.h"
#include "encoder/disc/menu_still.h"
#include "encoder/disc/vcdimager.h"
#include "encoder/errors.h"
#include "encoder/libav/log.h"
#include "encoder/libav/owners.h"
#include "encoder/mux/output_claim.h"
#include "encoder/mux/output_file.h"
#include "encoder/text_format.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <span>
#include <sstream>
#include <unistd.h>

namespace velmora::encoder::disc {
namespace {

// How the step's time divides: reading the film once, cutting it, and vcdimager's images.
constexpr double kIndexShare = 0.15;
// A share of one disc's time, while kIndexShare is a share of the whole step; it counts only for
// discs that hold a cut part.
constexpr double kCutShare = 0.35;

std::string fileName(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

// vcdimager names the bin in the cue as it was given, the temporary name; the cue must name the
// bin it will sit beside.
void pointCueAt(const std::string& cuePath, const std::string& binName) {
    // The whole cue is read into memory first, because the same file is truncated and rewritten
    // below.
    std::ifstream in(cuePath);
    std::ostringstream cue;
    std::string line;
    while (std::getline(in, line)) {
        if (line.starts_with("FILE ")) {
            // The name goes between quotes unescaped, which is why requireImageName refuses names
            // that hold a quote or a line break.
            line = format("FILE \"{}\" BINARY", binName);
        }
        cue << line << '\n';
    }
    if (in.bad()) {
        fail(ExitCode::Output, format("無法讀取 vcdimager 寫的 {}。", cuePath),
             format("cannot read {} as vcdimager wrote it.", cuePath));
    }
    std::ofstream out(cuePath, std::ios::trunc);
    out << cue.str();
    // Closed before the check, since buffered text may fail to reach the disk only when it is
    // flushed.
    out.close();
    if (!out) {
        fail(ExitCode::Output, format("無法寫入光碟映像的 {}。", cuePath),
             format("cannot write the disc image's {}.", cuePath));
    }
}

// The cue as the user would type it into a shell: a name with blanks or signs the shell reads
// stays one word in single quotes.
std::string shellWord(const std::string& path) {
    if (path.find_first_of(" \t\n!\"#$&'()*;<>?[\\]`{|}~") == std::string::npos) {
        return path;
    }
    std::string quoted = "'";
    for (const char c : path) {
        // Nothing can be escaped inside single quotes, so a quote in the name closes the word,
        // adds an escaped quote and opens the word again: it's.cue becomes 'it'\''s.cue'.
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// Reached from cutsFor when chooseCuts finds no set of cuts that keeps the parts within the size
// allowed.
[[noreturn]] void noCut(const std::string& mpegPath, int minutes) {
    fail(ExitCode::Output,
         format("{} 無法在畫面群組的邊界切成 {} 分鐘光碟的大小：影片中可以開始一片光碟的 I 畫面"
                "太少。",
                mpegPath, minutes),
         format("{} cannot be cut at group-of-pictures boundaries into parts that fit "
                "{}-minute discs: too few I-pictures where a disc may start.",
                mpegPath, minutes));
}

} // namespace

// Called at the start of checkAlbum, so a name the cue cannot hold is refused before any film is
// opened.
void requireImageName(const std::string& mpegPath) {
    const std::optional<char> bad = cueBreakingCharacter(mpegPath);
    if (!bad) {
        return;
    }
    // The message knows two cases: whatever is not the quote is described as a line break.
    const bool quote = *bad == '"';
    const std::string chinese = quote ? "引號「\"」" : "換行字元";
    const std::string english = quote ? "the quote '\"'" : "a line break";
    fail(ExitCode::Usage,
         format("輸出檔名 {} 含有{}，光碟映像的 .cue 檔無法記載這樣的檔名：請用不含{}的輸出檔名再"
                "轉換一次。",
                mpegPath, chinese, chinese),
         format("the output name {} holds {}, which a disc image's .cue file cannot name; "
                "convert again to an output name without it.",
                mpegPath, english));
}

namespace {

// The step's progress, clamped, to whoever listens.
class StepReport {
public:
    explicit StepReport(const DiscProgressCallback& progress) : progress_(progress) {}
    void operator()(double fraction, Message line) const {
        // An empty callback is allowed, and progress is then dropped.
        if (progress_) {
            progress_({std::clamp(fraction, 0.0, 1.0), std::move(line)});
        }
    }

private:
    // Held by reference, so the callback must outlive this object; in makeAlbum it is the caller's
    // argument, which lasts for the whole call.
    const DiscProgressCallback& progress_;
};

// Where the film is cut so each part fits a disc; none when it fits one.
std::vector<CutPoint> cutsFor(const FilmIndex& index, const std::string& mpeg, int minutes) {
    // Judged as if the film had a disc to itself; whether it shares one is left to planDiscs.
    if (imageSectors(index.bytes) <= discCapacitySectors(minutes)) {
        return {};
    }
    // The limit here is maxPartBytes, in MPEG bytes, not the disc capacity in sectors tested
    // above.
    auto chosen = chooseCuts(index.cutPoints, index.bytes, maxPartBytes(minutes));
    if (!chosen) {
        noCut(mpeg, minutes);
    }
    return std::move(*chosen);
}

// A disc's work files beside its image: track t's cut part, menu page p's still.
std::string cutPartPath(const ImageFiles& image, std::size_t t) {
    // `t` is the track's place on its disc, not the part's number in the film. makeAlbum uses the
    // same two functions to remove leftovers and to name new files, so the names agree.
    return format("{}.{}.mpg", image.bin, t + 1);
}
std::string menuStillPath(const ImageFiles& image, std::size_t p) {
    return format("{}.menu{}.mpg", image.bin, p + 1);
}

// Holds the images' claims against other runs, and asks once before replacing any of them;
// whether they may be replaced.
bool claimImages(std::span<const ImageFiles> files, bool overwrite,
                 const ConfirmReplaceFiles& confirmReplace, std::vector<ProcessClaim>& claims) {
    std::vector<std::string> existing;
    for (const ImageFiles& image : files) {
        for (const std::string& path : {image.cue, image.bin}) {
            // Claimed before looking whether the file exists, so that another run which respects
            // claims cannot change the answer in between. The claims go into the caller's vector
            // and stay held after this function returns.
            claims.push_back(claimOutput(path));
            if (outputExists(path)) {
                existing.push_back(path);
            }
        }
    }
    // With `overwrite` no question is asked. Without it, existing files and no callback to ask
    // count as a refusal. The callback gets the complete list, so the user answers once for the
    // set.
    if (!overwrite && !existing.empty() && (!confirmReplace || !confirmReplace(existing))) {
        fail(ExitCode::Cancelled, format("已取消：保留了原有的光碟映像 {}。", existing.front()),
             format("cancelled: the existing disc image {} was kept.", existing.front()));
    }
    // Only after consent: a cancelled run leaves the temporaries of earlier runs alone too.
    for (const ImageFiles& image : files) {
        for (const std::string& path : {image.cue, image.bin}) {
            removeLeftTemporaries(path);
        }
    }
    // Existing files at this point mean that the user agreed to replace them. If there were none
    // and `overwrite` is off, the result is false, so commit is not allowed to replace a file that
    // turns up in the meantime.
    return overwrite || !existing.empty();
}

// Copies part k of a cut film into a temporary MPEG file beside its image.
std::unique_ptr<TemporaryOutput> cutPart(PartWriter& writer, const FilmIndex& index,
                                         std::span<const CutPoint> cuts, std::size_t k,
                                         const std::string& path,
                                         const std::function<void(double)>& progress) {
    auto cutFile = std::make_unique<TemporaryOutput>(path);
    const std::size_t parts = cuts.size() + 1;
    // The writer reports how much of the whole film it has read, and this is the fraction that
    // lies before part k. For a film of 900 bytes cut at 300 and 600, part 1 starts at 1/3 and has
    // 300 bytes; at read = 0.5 its own progress is (0.5 - 1/3) * 900 / 300 = 0.5.
    const double readBefore = k == 0 ? 0 : static_cast<double>(cuts[k - 1].bytePos) / index.bytes;
    const double partBytes = static_cast<double>(k + 1 < parts ? cuts[k].bytePos : index.bytes) -
                             (k == 0 ? 0 : cuts[k - 1].bytePos);
    // The count runs on across parts, so only its change during this part says something about
    // this part.
    const int underflowsBefore = libavUnderflows();
    // writeNext is not told which part to write: calls must come in the order of the parts, and k
    // must be the part whose turn it is.
    writer.writeNext(cutFile->path(), [&](double read) {
        progress(
            std::clamp((read - readBefore) * index.bytes / std::max(partBytes, 1.0), 0.0, 1.0));
    });
    if (libavUnderflows() != underflowsBefore) {
        // Copied packets keep their timing, so this is a fault of ours, never the film's.
        fail(ExitCode::Output,
             format("切開的第 {} 片光碟的封包會太晚到達解碼器：光碟映像未製作。", k + 1),
             format("disc {} as cut would deliver packets late to the decoder; no "
                    "image was made.",
                    k + 1));
    }
    return cutFile;
}

// Refuses an image larger than the disc it is made for.
void requireFits(const std::string& bin, std::int64_t sectors, int minutes) {
    const std::int64_t capacity = discCapacitySectors(minutes);
    // planDiscs works from estimated overheads, so this test on the finished image decides. An
    // image of exactly the capacity passes.
    if (sectors > capacity) {
        fail(ExitCode::Output,
             format("光碟映像 {} 有 {} 個磁區，超過 {} 分鐘光碟的 {} 個。", bin, sectors, minutes,
                    capacity),
             format("the disc image {} has {} sectors, more than a {}-minute disc's {}.", bin,
                    sectors, minutes, capacity));
    }
}

// The tool runs once per disc and may repeat itself, so a warning whose English text is already in
// the list is left out, also when the repeat comes from the same run.
void addWarnings(std::vector<Message>& into, std::span<const Message> warnings) {
    for (const Message& warning : warnings) {
        if (std::ranges::find(into, warning.english, &Message::english) == into.end()) {
            into.push_back(warning);
        }
    }
}

} // namespace

namespace {

// A Video CD film's TV system, from its picture: none for anything else.
std::optional<bool> filmIsPal(const std::string& path) {
    // Three answers: true for PAL, false for NTSC and none for anything else, so callers must test
    // that there is a value before they read it.
    AVFormatContext* raw = nullptr;
    // When opening fails, libav has freed the context itself, so there is nothing to release on
    // this path.
    if (avformat_open_input(&raw, av::fileUrl(path).c_str(), nullptr, nullptr) < 0) {
        return std::nullopt;
    }
    // Takes ownership, so each return below closes the input; `raw` remains only as a shorter way
    // to reach it.
    const av::InputContext input(raw);
    if (avformat_find_stream_info(raw, nullptr) < 0) {
        return std::nullopt;
    }
    for (unsigned i = 0; i < raw->nb_streams; ++i) {
        const AVStream& stream = *raw->streams[i];
        if (stream.codecpar->codec_id != AV_CODEC_ID_MPEG1VIDEO) {
            continue;
        }
        // Falls back to libav's base rate where the average rate is unknown (0/x).
        const AVRational rate =
            stream.avg_frame_rate.num > 0 ? stream.avg_frame_rate : stream.r_frame_rate;
        const int width = stream.codecpar->width;
        const int height = stream.codecpar->height;
        // Rates are compared as fractions, without rounding: 50/2 equals 25/1, but 30/1 does not
        // equal 30000/1001.
        if (width == kPalPicture.width && height == kPalPicture.height &&
            av_cmp_q(rate, {kPalPicture.rateNum, kPalPicture.rateDen}) == 0) {
            return true;
        }
        // Film rate, 24000/1001 or about 23.976 pictures a second, is accepted for the NTSC
        // picture size as well.
        const bool ntscRate = av_cmp_q(rate, {kNtscPicture.rateNum, kNtscPicture.rateDen}) == 0 ||
                              av_cmp_q(rate, {24000, 1001}) == 0;
        if (width == kNtscPicture.width && height == kNtscPicture.height && ntscRate) {
            return false;
        }
    }
    return std::nullopt;
}

// A Video CD stream comes in packs of one sector each; an ordinary system stream does not.
bool inVideoCdPacks(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::array<char, 4> start{};
    // Samples the start of the first four sectors, where each must begin with the MPEG pack start
    // code; the rest of the file is not looked at.
    for (std::int64_t at = 0; at < 4 * kMpegBytesPerSector; at += kMpegBytesPerSector) {
        in.seekg(at);
        if (!in.read(start.data(), start.size())) {
            // The file ended. That is accepted if at least one pack was found before, so a film
            // shorter than four sectors passes, while an empty or unreadable file does not.
            return at > 0;
        }
        if (start != std::array<char, 4>{0, 0, 1, static_cast<char>(0xBA)}) {
            return false;
        }
    }
    return true;
}

[[noreturn]] void refuseFilm(const std::string& path, const std::string& chinese,
                             const std::string& english) {
    fail(ExitCode::Usage, format("無法用 {} 製作光碟：{}", path, chinese),
         format("cannot make a disc of {}: {}", path, english));
}

// The name a menu page shows: holiday.mpg is listed as holiday, and only the last extension is
// dropped.
std::string filmName(const std::string& path) {
    const std::filesystem::path file(path);
    std::string name = file.stem().string();
    return name.empty() ? file.filename().string() : name;
}

// vcdxbuild reads the XML's names through a character conversion that garbles anything but
// ASCII, whatever the locale, so it is shown the films and stills through links with ASCII names
// in a folder of ours.
class LinkFolder {
public:
    LinkFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "velmora-disc-XXXXXX").string();
        // mkdtemp replaces the X's in place, so `pattern` holds the real folder name once it
        // succeeds.
        if (mkdtemp(pattern.data()) == nullptr) {
            fail(ExitCode::Output, format("無法建立暫存資料夾 {}。", pattern),
                 format("cannot make the temporary folder {}.", pattern));
        }
        folder_ = pattern;
    }
    // Not copyable, since two objects would remove the same folder.
    LinkFolder(const LinkFolder&) = delete;
    LinkFolder& operator=(const LinkFolder&) = delete;
    ~LinkFolder() {
        std::error_code ignored;
        // Removes the links and not the films they point to. Errors are ignored, because a
        // destructor must not throw and a folder left behind does not harm the image.
        std::filesystem::remove_all(folder_, ignored);
    }
    // Only composes the path of a file in the folder; it creates nothing.
    std::string path(const std::string& name) const { return (folder_ / name).string(); }
    // A link named `name` to `target`; its path.
    std::string link(const std::string& name, const std::string& target) const {
        const std::filesystem::path path = folder_ / name;
        std::error_code error;
        // The target is made absolute because a relative one would be resolved from the link's own
        // folder, not from the working directory.
        std::filesystem::create_symlink(std::filesystem::absolute(target), path, error);
        if (error) {
            fail(ExitCode::Output,
                 format("無法在 {} 建立連結：{}。", folder_.string(), error.message()),
                 format("cannot make a link in {}: {}.", folder_.string(), error.message()));
        }
        return path.string();
    }

private:
    std::filesystem::path folder_;
};

// One film of the album, read once.
struct AlbumFilm {
    std::string path;
    FilmIndex index;
    // In ascending order, as partBytes and partEnd rely on; n cuts make n + 1 parts, and a film
    // that fits one disc has none.
    std::vector<CutPoint> cuts;
    // Made at the first cut part and kept here rather than per disc, because the film's parts go
    // on different discs and the writer has to carry on from one to the next.
    std::unique_ptr<PartWriter> writer;

    // With cuts c0 and c1, part 0 runs from the film's start to c0, part 1 from c0 to c1 and part
    // 2 from c1 to the film's end. One part's end is thus the next one's start.
    std::int64_t partStart(std::size_t part) const {
        return part == 0 ? index.startTime : cuts[part - 1].startTime;
    }
    std::int64_t partEnd(std::size_t part) const {
        return part < cuts.size() ? cuts[part].startTime : index.endTime;
    }
    // The distances between cuts, with the rest of the film as the last part: 1000 bytes cut at
    // 400 and 700 give 400, 300 and 300. Without cuts it is one part of the film's full size.
    std::vector<std::int64_t> partBytes() const {
        std::vector<std::int64_t> bytes;
        std::int64_t from = 0;
        for (const CutPoint& cut : cuts) {
            bytes.push_back(cut.bytePos - from);
            from = cut.bytePos;
        }
        bytes.push_back(index.bytes - from);
        return bytes;
    }
    // Where a player can begin within the part, in seconds from its start.
    std::vector<double> starts(std::size_t part) const {
        std::vector<double> seconds;
        for (const CutPoint& point : index.cutPoints) {
            // Both ends are excluded: the part's own start is already the track's first entry, and
            // the point at its end opens the next part.
            if (point.startTime > partStart(part) && point.startTime < partEnd(part)) {
                seconds.push_back(seconds90k(partStart(part), point.startTime));
            }
        }
        return seconds;
    }
};

// The chapters of each track of a disc, spaced out until ENTRIES.VCD holds them all.
std::vector<std::vector<double>> discChapters(const std::vector<AlbumFilm>& films,
                                              const std::vector<DiscItem>& items, double minutes,
                                              std::vector<Message>& warnings) {
    // Doubles the interval until the disc's entries fit. One 70-minute track at 0.1 minutes could
    // have up to 699 chapters, 700 entries with its start; at 0.2 minutes it has at most 350,
    // which fits.
    for (double every = minutes;; every *= 2) {
        std::vector<std::vector<double>> chapters;
        std::size_t entries = 0;
        for (const DiscItem& item : items) {
            const AlbumFilm& film = films[item.film];
            chapters.push_back(chapterSeconds(
                film.starts(item.part),
                seconds90k(film.partStart(item.part), film.partEnd(item.part)), every));
            // The track's own start takes an entry too, even when the track has no chapters.
            entries += 1 + chapters.back().size();
        }
        // An interval of zero means no chapters, and doubling it would change nothing, so the
        // result is returned whatever the count.
        if (entries <= static_cast<std::size_t>(kMaxEntries) || every <= 0) {
            if (every != minutes) {
                warnings.push_back(
                    {format("一片光碟最多 {} 個章節：章節改為每 {} 分鐘一個。", kMaxEntries, every),
                     format("a disc holds at most {} chapters: they are now every {} minutes.",
                            kMaxEntries, every)});
            }
            return chapters;
        }
    }
}

} // namespace

// Returns true for PAL and false for NTSC. At least one film must be given, since the answer is
// taken from the first.
bool checkAlbum(const AlbumRequest& request) {
    requireImageName(request.name);
    std::optional<std::pair<bool, std::string>> system; // PAL, and the film that says so
    for (const std::string& film : request.films) {
        std::error_code error;
        // The error_code overload reports trouble as false instead of throwing, so a missing file,
        // a folder and an unreachable path get the same refusal.
        if (!std::filesystem::is_regular_file(film, error)) {
            refuseFilm(film, "檔案不存在。", "the file does not exist.");
        }
        const std::optional<bool> pal = filmIsPal(film);
        if (!pal || !inVideoCdPacks(film)) {
            refuseFilm(film,
                       "這不是 Video CD 影片（需要 velmora1 -v 的輸出或其他 Video CD 串流："
                       "352×288 25 fps 或 352×240 29.97 fps）。",
                       "it is not a Video CD stream (velmora1 -v's output or another Video CD "
                       "stream: 352x288 at 25 fps or 352x240 at 29.97 fps).");
        }
        if (!system) {
            system = {*pal, film};
        } else if (system->first != *pal) {
            // Sorted by system and not by order on the command line, so the message names the PAL
            // film first whichever of the two came first.
            const std::string& palFilm = *pal ? film : system->second;
            const std::string& ntscFilm = *pal ? system->second : film;
            fail(ExitCode::Usage,
                 format("{} 是 PAL，{} 是 NTSC：一片光碟只能有一種電視制式。", palFilm, ntscFilm),
                 format("{} is PAL and {} is NTSC: one disc holds one TV system only.", palFilm,
                        ntscFilm));
        }
    }
    return system->first;
}

// Works in stages: check and index the films, plan the discs, claim the names, write each disc,
// commit. The names depend on how many discs there are, so the user can be asked about existing
// images only after the films have been read.
DiscResult makeAlbum(const AlbumRequest& request, const DiscProgressCallback& progress,
                     const ConfirmReplaceFiles& confirmReplace, const CancelToken& cancel) {
    // Checked again: the films may have changed since the question.
    const bool pal = checkAlbum(request);
    const StepReport report(progress);
    std::vector<AlbumFilm> films;
    std::vector<std::vector<std::int64_t>> partBytes;
    // Reading is shared equally among the films, whatever their size: three films get 0.05 of the
    // bar each.
    const double perFilmRead = kIndexShare / static_cast<double>(request.films.size());
    for (const std::string& path : request.films) {
        // Taken before the film is added, so films.size() is the number of films already read.
        const double before = perFilmRead * static_cast<double>(films.size());
        const Message line{format("讀取影片 {}", fileName(path)),
                           format("reading the film {}", fileName(path))};
        // This reference is valid only until the next emplace_back, which may move the films; it
        // is not used beyond this pass of the loop.
        AlbumFilm& film = films.emplace_back(
            AlbumFilm{path,
                      indexFilm(
                          path, [&](double f) { report(before + perFilmRead * f, line); }, cancel),
                      {},
                      nullptr});
        film.cuts = cutsFor(film.index, path, request.minutes);
        partBytes.push_back(film.partBytes());
    }
    const DiscPlan plan = planDiscs(partBytes, request.minutes, request.menu);
    std::vector<ImageFiles> files;
    for (std::size_t d = 0; d < plan.size(); ++d) {
        // A single image is asked for with number 0, several with numbers from 1.
        files.push_back(imageFiles(request.name, plan.size() > 1 ? static_cast<int>(d + 1) : 0));
    }
    // Declared before `temporaries`, so it is destroyed after them: the names stay claimed until
    // the temporary files are gone.
    std::vector<ProcessClaim> claims;
    const bool replace = claimImages(files, request.overwrite, confirmReplace, claims);
    for (std::size_t d = 0; d < plan.size(); ++d) {
        for (std::size_t t = 0; t < plan[d].size(); ++t) {
            removeLeftTemporaries(cutPartPath(files[d], t));
        }
        // Runs whether or not this run wants a menu, so stills left by an earlier run with one are
        // removed too.
        for (std::size_t p = 0; p < menuPages(plan[d].size()); ++p) {
            removeLeftTemporaries(menuStillPath(files[d], p));
        }
    }

    DiscResult result;
    result.minutes = request.minutes;
    std::vector<std::unique_ptr<TemporaryOutput>> temporaries;
    // What reading leaves of the bar is split evenly: with two discs each gets 0.425, and the
    // second starts at 0.575.
    const double perDisc = (1.0 - kIndexShare) / static_cast<double>(plan.size());
    for (std::size_t d = 0; d < plan.size(); ++d) {
        const ImageFiles& image = files[d];
        const std::vector<DiscItem>& items = plan[d];
        const double discStart = kIndexShare + perDisc * static_cast<double>(d);
        const std::string discNumber = format("{}/{}", d + 1, plan.size());
        // A disc's cut parts and menu stills go once its image is made.
        std::vector<std::unique_ptr<TemporaryOutput>> workFiles;
        // Cutting has a share of the disc's progress only where it cuts, split among the parts.
        const auto cut = [](const DiscItem& item) { return item.parts > 1; };
        const auto cutItems = static_cast<double>(std::ranges::count_if(items, cut));
        // Without a cut part, writing the image takes the disc's whole share. With one disc and
        // one cut part, cutting runs from 0.15 to 0.4475 and imaging from there to 1.
        const double cutShare = cutItems > 0 ? kCutShare : 0;
        double cutsDone = 0;
        AlbumDisc disc{
            image.label, image.album, static_cast<int>(d + 1), static_cast<int>(plan.size()),
            {},          {}};
        double seconds = 0;
        const std::vector<std::vector<double>> chapters =
            discChapters(films, items, request.chapterMinutes, result.warnings);
        for (std::size_t t = 0; t < items.size(); ++t) {
            AlbumFilm& film = films[items[t].film];
            std::string mpeg = film.path;
            // A film that was not cut is used where it lies, without a copy.
            if (items[t].parts > 1) {
                if (!film.writer) {
                    // `films` no longer grows at this point, so the index and cuts handed over
                    // here stay where they are.
                    film.writer =
                        std::make_unique<PartWriter>(film.path, film.index, film.cuts, cancel);
                }
                workFiles.push_back(cutPart(
                    *film.writer, film.index, film.cuts, items[t].part, cutPartPath(image, t),
                    [&](double done) {
                        report(discStart + perDisc * cutShare * (cutsDone + done) / cutItems,
                               {format("光碟 {}：切出影片", discNumber),
                                format("disc {}: cutting the film", discNumber)});
                    }));
                ++cutsDone;
                // From here on the track is the temporary part, which lasts as long as
                // `workFiles`, until this disc's image is written.
                mpeg = workFiles.back()->path();
            }
            disc.tracks.push_back({mpeg, chapters[t]});
            seconds += seconds90k(film.partStart(items[t].part), film.partEnd(items[t].part));
        }
        if (discHasMenu(items.size(), request.menu)) {
            const std::size_t pages = menuPages(items.size());
            // With 8 films, page 1 holds numbers 1 to 6 and has a page after it; page 2 starts at
            // number 7, holds two names and has a page before it. These numbers match the bsn
            // values that albumXml writes.
            for (std::size_t p = 0; p < pages; ++p) {
                MenuPage page{std::filesystem::path(request.name).filename().string() +
                                  (plan.size() > 1 ? format("（{}）", discNumber) : ""),
                              {},
                              static_cast<int>(p * kFilmsPerPage + 1),
                              p > 0,
                              p + 1 < pages};
                for (std::size_t t = p * kFilmsPerPage;
                     t < std::min(items.size(), (p + 1) * kFilmsPerPage); ++t) {
                    // Named after the film even where the track is only a part of it; the
                    // temporary part's name would mean nothing to a viewer.
                    page.names.push_back(filmName(request.films[items[t].film]));
                }
                workFiles.push_back(std::make_unique<TemporaryOutput>(menuStillPath(image, p)));
                writeMenuStill(page, videoCdPicture(pal ? TvSystem::Pal : TvSystem::Ntsc),
                               workFiles.back()->path(), cancel);
                disc.menuPages.push_back(
                    std::filesystem::absolute(workFiles.back()->path()).string());
            }
        }
        // The bin is added before the cue, and the commit loop at the end relies on this order.
        // Both stay in `temporaries` past this disc, so trouble with a later disc leaves no
        // earlier image under its final name.
        const TemporaryOutput* bin =
            temporaries.emplace_back(std::make_unique<TemporaryOutput>(image.bin)).get();
        const TemporaryOutput* cue =
            temporaries.emplace_back(std::make_unique<TemporaryOutput>(image.cue)).get();
        // vcdimager warns about files that are there already; the names are ours alone.
        unlink(bin->path().c_str());
        unlink(cue->path().c_str());
        std::int64_t expectedBytes = 0;
        std::vector<std::int64_t> trackBytes;
        for (const AlbumDisc::Track& track : disc.tracks) {
            trackBytes.push_back(fileSize(track.mpeg));
        }
        // An estimate that lets the tool's progress be judged by how far the bin has grown; the
        // real size is read once the tool has finished.
        expectedBytes = albumImageSectors(trackBytes, !disc.menuPages.empty()) * kRawBytesPerSector;
        const Message line{
            format("光碟 {}：寫入映像 {}", discNumber, fileName(image.bin)),
            format("disc {}: writing the image {}", discNumber, fileName(image.bin))};
        const auto imaging = [&](double f) {
            report(discStart + perDisc * (cutShare + (1 - cutShare) * f), line);
        };
        // A menu needs at least two tracks, so one track without chapters also means no menu.
        const bool plain = disc.tracks.size() == 1 && disc.tracks.front().chapters.empty();
        if (plain) {
            // One track and nothing else: vcdimager's own image, as a single film has always had.
            addWarnings(result.warnings, runVcdimager({disc.tracks.front().mpeg, cue->path(),
                                                       bin->path(), image.label, expectedBytes,
                                                       image.album, disc.volume, disc.volumes},
                                                      imaging, cancel));
        } else {
            // Must last until runTool returns, because vcdxbuild reads the XML and the films
            // through this folder.
            const LinkFolder links;
            for (std::size_t t = 0; t < disc.tracks.size(); ++t) {
                // Only the paths change; the file sizes were taken above from the real files. The
                // links must be in place before albumXml is called, which writes whatever paths
                // the disc holds.
                disc.tracks[t].mpeg = links.link(format("film{}.mpg", t + 1), disc.tracks[t].mpeg);
            }
            for (std::size_t p = 0; p < disc.menuPages.size(); ++p) {
                disc.menuPages[p] = links.link(format("menu{}.mpg", p + 1), disc.menuPages[p]);
            }
            const std::string xmlPath = links.path("disc.xml");
            std::ofstream xml(xmlPath, std::ios::trunc);
            xml << albumXml(disc);
            // Closed before vcdxbuild reads it, so that the text is on disk and a failed write
            // shows in the check below.
            xml.close();
            if (!xml) {
                fail(ExitCode::Output, format("無法寫入光碟映像的暫存檔 {}。", xmlPath),
                     format("cannot write the disc image's temporary file {}.", xmlPath));
            }
            addWarnings(result.warnings,
                        imagerWarnings(runTool("vcdxbuild",
                                               {"--cue-file=" + cue->path(),
                                                "--bin-file=" + bin->path(), "--", xmlPath},
                                               {bin->path(), expectedBytes, imaging}, cancel)));
        }
        const std::int64_t binBytes = fileSize(bin->path());
        const std::int64_t sectors = binBytes / kRawBytesPerSector;
        // Checked while the image is still temporary, so one that is too large never gets its
        // final name.
        requireFits(image.bin, sectors, request.minutes);
        // The cue is still the temporary file, but it is given the bin's final name, without the
        // folder, since the two will lie side by side.
        pointCueAt(cue->path(), fileName(image.bin));
        result.images.push_back({image, seconds, binBytes, sectors});
    }
    // The bin first, so a cue never names a bin that is not there.
    for (auto& temporary : temporaries) {
        // Reached only when each disc is complete, so an error while making any of them leaves the
        // existing images as they were.
        temporary->commit(replace);
    }
    report(1, {"完成", "done"});
    return result;
}

Message discsNeededMessage(std::size_t discs, int minutes) {
    if (discs <= 1) {
        return {format("這部影片可放進一片 {} 分鐘的光碟。", minutes),
                format("the film fits one disc of {} minutes.", minutes)};
    }
    return {format("這部影片需要 {} 片 {} 分鐘的光碟。", discs, minutes),
            format("the film needs {} discs of {} minutes.", discs, minutes)};
}

Message filmsLengthMessage(std::size_t films, std::int64_t mpegBytes, std::size_t discs,
                           int minutes) {
    // A Video CD stream fills every sector of the disc's constant rate.
    const double seconds =
        static_cast<double>(mpegBytes) / (kMpegBytesPerSector * kSectorsPerSecond);
    const std::string length = clockText(seconds);
    if (discs <= 1) {
        return {format("{} 部影片共長 {}，可放進一片 {} 分鐘的光碟。", films, length, minutes),
                format("{} films, {} in all, fit one disc of {} minutes.", films, length, minutes)};
    }
    return {
        format("{} 部影片共長 {}，需要 {} 片 {} 分鐘的光碟。", films, length, discs, minutes),
        format("{} films, {} in all, need {} discs of {} minutes.", films, length, discs, minutes)};
}

std::vector<Message> discResultMessages(const DiscResult& result) {
    std::vector<Message> lines;
    // The number of discs is stated only when there are several; a single image speaks for itself.
    if (result.images.size() > 1) {
        lines.push_back(discsNeededMessage(result.images.size(), result.minutes));
    }
    for (const DiscImage& image : result.images) {
        char megabytes[32];
        // Decimal megabytes: 734003200 bytes read as 734.0 MB.
        std::snprintf(megabytes, sizeof megabytes, "%.1f MB",
                      static_cast<double>(image.bytes) / 1e6);
        lines.push_back({format("光碟映像 {}（{}）：長度 {}，{}，標籤 {}。", image.files.cue,
                                fileName(image.files.bin), clockText(image.seconds), megabytes,
                                image.files.label),
                         format("disc image {} ({}): {}, {}, label {}.", image.files.cue,
                                fileName(image.files.bin), clockText(image.seconds), megabytes,
                                image.files.label)});
    }
    return lines;
}

Message burnMessage(const DiscResult& result) {
    if (result.images.empty()) {
        // No image gives an empty message, and it also keeps front() below from being called on an
        // empty list.
        return {};
    }
    // Quoted, because the line is meant to be copied into a shell.
    const std::string first = shellWord(result.images.front().files.cue);
    if (result.images.size() == 1) {
        return {format("燒錄：cdrdao write {}", first), format("to burn: cdrdao write {}", first)};
    }
    return {format("燒錄：每片光碟一個 .cue，從 cdrdao write {} 開始", first),
            format("to burn: one .cue per disc, starting with cdrdao write {}", first)};
}

std::string discProgressLine(const DiscProgress& progress) {
    // Rounded to the nearest percent: 0.426 shows as 43%, and 0.996 already as 100%. StepReport
    // has clamped the fraction, so makeAlbum's progress stays within 0 to 100.
    return format("{}%  {}  {}", static_cast<int>(std::lround(100 * progress.fraction)),
                  progress.line.chinese, progress.line.english);
}

} // namespace velmora::encoder::disc
