#include "encoder/disc/disc_image.h"

#include "encoder/disc/film_parts.h"
#include "encoder/disc/vcdimager.h"
#include "encoder/errors.h"
#include "encoder/libav/log.h"
#include "encoder/mux/output_claim.h"
#include "encoder/mux/output_file.h"
#include "encoder/text_format.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <span>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora::encoder::disc {
namespace {

// How the step's time divides: reading the film once, cutting it, and vcdimager's images.
constexpr double kIndexShare = 0.15;
constexpr double kCutShare = 0.35;

std::int64_t fileSize(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? static_cast<std::int64_t>(st.st_size) : -1;
}

std::string fileName(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

// vcdimager names the bin in the cue as it was given, the temporary name; the cue must name the
// bin it will sit beside.
void pointCueAt(const std::string& cuePath, const std::string& binName) {
    std::ifstream in(cuePath);
    std::ostringstream cue;
    std::string line;
    while (std::getline(in, line)) {
        if (line.starts_with("FILE ")) {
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
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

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

void requireImageName(const std::string& mpegPath) {
    const std::optional<char> bad = cueBreakingCharacter(mpegPath);
    if (!bad) {
        return;
    }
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
        if (progress_) {
            progress_({std::clamp(fraction, 0.0, 1.0), std::move(line)});
        }
    }

private:
    const DiscProgressCallback& progress_;
};

// Where the film is cut so each part fits a disc; none when it fits one.
std::vector<CutPoint> cutsFor(const FilmIndex& index, const std::string& mpeg, int minutes) {
    if (imageSectors(index.bytes) <= discCapacitySectors(minutes)) {
        return {};
    }
    auto chosen = chooseCuts(index.cutPoints, index.bytes, maxPartBytes(minutes));
    if (!chosen) {
        noCut(mpeg, minutes);
    }
    return std::move(*chosen);
}

// Holds the images' claims against other runs, and asks once before replacing any of them;
// whether they may be replaced.
bool claimImages(std::span<const ImageFiles> files, bool overwrite,
                 const ConfirmReplaceFiles& confirmReplace, std::vector<ProcessClaim>& claims) {
    std::vector<std::string> existing;
    for (const ImageFiles& image : files) {
        for (const std::string& path : {image.cue, image.bin}) {
            claims.push_back(claimOutput(path));
            if (outputExists(path)) {
                existing.push_back(path);
            }
        }
    }
    if (!overwrite && !existing.empty() && (!confirmReplace || !confirmReplace(existing))) {
        fail(ExitCode::Cancelled, format("已取消：保留了原有的光碟映像 {}。", existing.front()),
             format("cancelled: the existing disc image {} was kept.", existing.front()));
    }
    for (const ImageFiles& image : files) {
        for (const std::string& path : {image.cue, image.bin, image.bin + ".mpg"}) {
            removeLeftTemporaries(path);
        }
    }
    return overwrite || !existing.empty();
}

// Copies part k of a cut film into a temporary MPEG file beside its image.
std::unique_ptr<TemporaryOutput> cutPart(PartWriter& writer, const FilmIndex& index,
                                         std::span<const CutPoint> cuts, std::size_t k,
                                         const ImageFiles& image,
                                         const std::function<void(double)>& progress) {
    auto cutFile = std::make_unique<TemporaryOutput>(image.bin + ".mpg");
    const std::size_t parts = cuts.size() + 1;
    const double readBefore = k == 0 ? 0 : static_cast<double>(cuts[k - 1].bytePos) / index.bytes;
    const double partBytes = static_cast<double>(k + 1 < parts ? cuts[k].bytePos : index.bytes) -
                             (k == 0 ? 0 : cuts[k - 1].bytePos);
    const int underflowsBefore = libavUnderflows();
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
    if (sectors > capacity) {
        fail(ExitCode::Output,
             format("光碟映像 {} 有 {} 個磁區，超過 {} 分鐘光碟的 {} 個。", bin, sectors, minutes,
                    capacity),
             format("the disc image {} has {} sectors, more than a {}-minute disc's {}.", bin,
                    sectors, minutes, capacity));
    }
}

void addWarnings(std::vector<Message>& into, std::span<const Message> warnings) {
    for (const Message& warning : warnings) {
        if (std::ranges::find(into, warning.english, &Message::english) == into.end()) {
            into.push_back(warning);
        }
    }
}

} // namespace

DiscResult makeDiscImages(const DiscRequest& request, const DiscProgressCallback& progress,
                          const ConfirmReplaceFiles& confirmReplace, const CancelToken& cancel) {
    const std::string& mpeg = request.mpegPath;
    const StepReport report(progress);
    report(0, {"讀取影片", "reading the film"});
    const FilmIndex index = indexFilm(
        mpeg,
        [&](double f) {
            report(kIndexShare * f, {"讀取影片", "reading the film"});
        },
        cancel);
    const std::vector<CutPoint> cuts = cutsFor(index, mpeg, request.minutes);
    const std::size_t parts = cuts.size() + 1;
    const bool split = parts > 1;
    std::vector<ImageFiles> files;
    for (std::size_t k = 0; k < parts; ++k) {
        files.push_back(imageFiles(mpeg, split ? static_cast<int>(k + 1) : 0));
    }
    std::vector<ProcessClaim> claims;
    const bool replace = claimImages(files, request.overwrite, confirmReplace, claims);

    DiscResult result;
    result.minutes = request.minutes;
    std::vector<std::unique_ptr<TemporaryOutput>> temporaries;
    std::unique_ptr<PartWriter> writer;
    if (split) {
        writer = std::make_unique<PartWriter>(mpeg, index, cuts, cancel);
    }
    const double perPart = (1.0 - kIndexShare) / static_cast<double>(parts);
    const double cutShare = split ? kCutShare : 0;
    for (std::size_t k = 0; k < parts; ++k) {
        const ImageFiles& image = files[k];
        const double partStart = kIndexShare + perPart * static_cast<double>(k);
        const std::string discNumber = format("{}/{}", k + 1, parts);
        std::unique_ptr<TemporaryOutput> cutFile;
        if (split) {
            cutFile = cutPart(*writer, index, cuts, k, image, [&](double done) {
                report(partStart + perPart * cutShare * done,
                       {format("光碟 {}：切出影片", discNumber),
                        format("disc {}: cutting the film", discNumber)});
            });
        }
        const std::string partMpeg = split ? cutFile->path() : mpeg;
        const TemporaryOutput* bin =
            temporaries.emplace_back(std::make_unique<TemporaryOutput>(image.bin)).get();
        const TemporaryOutput* cue =
            temporaries.emplace_back(std::make_unique<TemporaryOutput>(image.cue)).get();
        // vcdimager warns about files that are there already; the names are ours alone.
        unlink(bin->path().c_str());
        unlink(cue->path().c_str());
        const ImagerJob job{partMpeg,
                            cue->path(),
                            bin->path(),
                            image.label,
                            imageSectors(fileSize(partMpeg)) * kRawBytesPerSector,
                            image.album,
                            static_cast<int>(k + 1),
                            static_cast<int>(parts)};
        addWarnings(result.warnings,
                    runVcdimager(
                        job,
                        [&](double f) {
                            report(partStart + perPart * (cutShare + (1 - cutShare) * f),
                                   {format("光碟 {}：寫入映像 {}", discNumber, fileName(image.bin)),
                                    format("disc {}: writing the image {}", discNumber,
                                           fileName(image.bin))});
                        },
                        cancel));
        const std::int64_t binBytes = fileSize(bin->path());
        const std::int64_t sectors = binBytes / kRawBytesPerSector;
        requireFits(image.bin, sectors, request.minutes);
        pointCueAt(cue->path(), fileName(image.bin));
        const std::int64_t from = k == 0 ? index.startTime : cuts[k - 1].startTime;
        const std::int64_t to = k + 1 < parts ? cuts[k].startTime : index.endTime;
        result.images.push_back({image, seconds90k(from, to), binBytes, sectors});
    }
    // The bin first, so a cue never names a bin that is not there.
    for (auto& temporary : temporaries) {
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

std::vector<Message> discResultMessages(const DiscResult& result) {
    std::vector<Message> lines;
    if (result.images.size() > 1) {
        lines.push_back(discsNeededMessage(result.images.size(), result.minutes));
    }
    for (const DiscImage& image : result.images) {
        char megabytes[32];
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
        return {};
    }
    const std::string first = shellWord(result.images.front().files.cue);
    if (result.images.size() == 1) {
        return {format("燒錄：cdrdao write {}", first), format("to burn: cdrdao write {}", first)};
    }
    return {format("燒錄：每片光碟一個 .cue，從 cdrdao write {} 開始", first),
            format("to burn: one .cue per disc, starting with cdrdao write {}", first)};
}

std::string discProgressLine(const DiscProgress& progress) {
    return format("{}%  {}  {}", static_cast<int>(std::lround(100 * progress.fraction)),
                  progress.line.chinese, progress.line.english);
}

} // namespace velmora::encoder::disc
