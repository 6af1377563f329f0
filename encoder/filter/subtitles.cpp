#include "encoder/filter/subtitles.h"

#include "encoder/errors.h"
#include "encoder/filter/bitmap_subtitles.h"
#include "encoder/filter/subtitle_text.h"
#include "encoder/filter/subtitle_track.h"
#include "encoder/libav/errors.h"
#include "encoder/libav/filter_library.h"
#include "encoder/text_format.h"

extern "C" {
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <new>
#include <unistd.h>

namespace velmora::encoder {
namespace {

// The product's Traditional Chinese face (fonts-arphic-uming), found by libass in its folder
// even where fontconfig would pick the face's mainland variant.
constexpr const char* kFontName = "AR PL UMing TW";
constexpr const char* kFontFolder = "/usr/share/fonts/truetype/arphic";

// Text without styles is laid out on libavcodec's script canvas of 384x288 units, which libass
// scales to the picture (docs/subtitles.md).
constexpr int kCanvasWidth = 384;
constexpr int kCanvasHeight = 288;
// A line a twelfth of the picture's height reads on a TV from across a room (docs/subtitles.md).
constexpr int kFontSize = kCanvasHeight / 12;
// The title-safe area leaves a tenth of the picture on each side, which a TV may cut off.
constexpr int kSafeSide = kCanvasWidth / 10;
constexpr int kSafeBottom = kCanvasHeight / 10;
// A line of CJK text stands about this much taller than its font size, with its outline.
constexpr double kLineHeight = 1.15 * kFontSize;
constexpr double kOutline = 2;

double canvasUnits(int pixels, int pictureHeight) {
    return static_cast<double>(pixels) * kCanvasHeight / pictureHeight;
}

struct TemporaryText {
    std::string path;
    // A destructor must not throw: a temporary file left behind is only untidy.
    ~TemporaryText() {
        if (!path.empty()) {
            std::error_code ignored;
            std::filesystem::remove(path, ignored);
        }
    }
};

// libass reads only files: the text, already UTF-8, goes into a private temporary one.
std::string writeTemporary(const SubtitleText& text) {
    std::string path =
        (std::filesystem::temp_directory_path() / ("velmora-subtitles-XXXXXX." + text.extension))
            .string();
    const int fd = mkstemps(path.data(), static_cast<int>(text.extension.size()) + 1);
    if (fd < 0) {
        fail(ExitCode::Output, "無法建立字幕的暫存檔。",
             "cannot create the subtitles' temporary file.");
    }
    const bool written =
        write(fd, text.utf8.data(), text.utf8.size()) == static_cast<ssize_t>(text.utf8.size());
    close(fd);
    if (!written) {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
        fail(ExitCode::Output, "無法寫入字幕的暫存檔。",
             "cannot write the subtitles' temporary file.");
    }
    return path;
}

// `format` is a track's codec name or a file's lower-cased extension.
bool styledText(std::string_view format) {
    return format == "ass" || format == "ssa";
}

[[noreturn]] void refuseSource(const SubtitleSource& source, const std::string& inputPath, int rc) {
    const Message reason = av::errorMessage(rc);
    if (source.kind == SubtitleSource::Kind::Track) {
        refuseTrack(inputPath, source.trackNumber, source.track.codec, reason);
    }
    fail(ExitCode::Usage, format("無法讀取字幕檔 {}：{}。", source.path, reason.chinese),
         format("cannot read the subtitle file {}: {}.", source.path, reason.english));
}

void check(int rc, const char* what) {
    if (rc < 0) {
        const Message reason = av::errorMessage(rc);
        fail(ExitCode::Encode, format("無法設定燒入字幕的濾鏡（{}）：{}。", what, reason.chinese),
             format("cannot set up the subtitle filter ({}): {}.", what, reason.english));
    }
}

} // namespace

std::string plainSubtitleStyle(const Plan& plan) {
    // Below a letterboxed picture the line goes into the black bar where it fits inside the
    // safe area; otherwise it sits on the picture just above the bar.
    const double bar = canvasUnits(plan.height - plan.picture.y - plan.picture.height, plan.height);
    double marginBottom = kSafeBottom;
    if (bar > 0 && bar < kSafeBottom + kLineHeight) {
        marginBottom = std::max<double>(kSafeBottom, bar + kOutline * 2);
    }
    // Glyphs are drawn on square pixels; a Video CD's are not, so they are widened or narrowed
    // to look right on the screen.
    const double sampleAspect =
        plan.sampleAspect.num > 0 && plan.sampleAspect.den > 0 ? av_q2d(plan.sampleAspect) : 1;
    // libass takes a forced scale as a fraction, where a style line gives a percentage.
    char scaleX[16];
    std::snprintf(scaleX, sizeof scaleX, "%.3f", 1 / sampleAspect);
    return format("PlayResX={},PlayResY={},FontName={},FontSize={},ScaleX={},ScaleY=1,"
                  "PrimaryColour=&H00FFFFFF,OutlineColour=&H00000000,BackColour=&H80000000,"
                  "BorderStyle=1,Outline={},Shadow=1,Alignment=2,MarginL={},MarginR={},"
                  "MarginV={}",
                  kCanvasWidth, kCanvasHeight, kFontName, kFontSize, scaleX, kOutline, kSafeSide,
                  kSafeSide, std::lround(marginBottom));
}

SubtitleBurner::SubtitleBurner(const Plan& plan, const std::string& inputPath, double originSeconds,
                               int sourceWidth, int sourceHeight) {
    const SubtitleSource& source = plan.subtitles;
    if (source.kind == SubtitleSource::Kind::Track && source.track.bitmap) {
        offsetSeconds_ = originSeconds;
        bitmaps_ = std::make_unique<BitmapSubtitles>(plan, inputPath, sourceWidth, sourceHeight);
        return;
    }
    TemporaryText temporary;
    std::string url;
    std::string charenc;
    int streamIndex = -1;
    bool styled = false;
    if (source.kind == SubtitleSource::Kind::File) {
        const SubtitleText text = readSubtitleFile(source.path);
        styled = styledText(text.extension);
        charset_ = text.charset;
        temporary.path = writeTemporary(text);
        url = av::fileUrl(temporary.path);
    } else {
        // Track times are the container's own; the output's 0 is the video's start.
        offsetSeconds_ = originSeconds;
        styled = styledText(source.track.codec);
        // A track muxed as it was read from a legacy file keeps its bytes; libavcodec drops
        // every cue that is not UTF-8, so the decoder is told the encoding instead.
        std::string cues;
        readTrackPackets(inputPath, source.track.streamIndex, source.trackNumber,
                         source.track.codec, [&](const AVStream&, const AVPacket& packet) {
                             cues.append(reinterpret_cast<const char*>(packet.data),
                                         static_cast<std::size_t>(packet.size));
                             cues += '\n';
                         });
        const auto encoding = trackTextEncoding(cues);
        if (!encoding) {
            refuseTrack(inputPath, source.trackNumber, source.track.codec,
                        {"無法辨認它的文字編碼（請把字幕存成 UTF-8 再封裝）",
                         "its text encoding cannot be recognised (mux the subtitles as UTF-8)"});
        }
        if (encoding->iconv != "UTF-8") {
            charenc = encoding->iconv;
            charset_ = encoding->shown;
        }
        url = av::fileUrl(inputPath);
        streamIndex = source.trackNumber - 1;
    }
    const av::FilterLibrary& lavfi = av::lavfi();
    graph_.reset(lavfi.avfilter_graph_alloc());
    if (!graph_) {
        throw std::bad_alloc();
    }
    graph_->nb_threads = 1;
    const std::string bufferArgs =
        format("video_size={}x{}:pix_fmt={}:time_base=1/1000:pixel_aspect=1/1", plan.width,
               plan.height, static_cast<int>(AV_PIX_FMT_YUV420P));
    check(lavfi.avfilter_graph_create_filter(&source_, lavfi.avfilter_get_by_name("buffer"),
                                             "picture", bufferArgs.c_str(), nullptr, graph_.get()),
          "buffer");
    AVFilterContext* subtitles = lavfi.avfilter_graph_alloc_filter(
        graph_.get(), lavfi.avfilter_get_by_name("subtitles"), "subtitles");
    if (subtitles == nullptr) {
        check(AVERROR_FILTER_NOT_FOUND, "subtitles");
    }
    av::Dictionary options;
    options.set("filename", url);
    options.set("stream_index", std::to_string(streamIndex));
    if (!charenc.empty()) {
        options.set("charenc", charenc);
    }
    if (std::filesystem::is_directory(kFontFolder)) {
        options.set("fontsdir", kFontFolder);
    }
    // Styled subtitles keep their own look; libass finds a face for any glyph theirs lack.
    if (!styled) {
        options.set("force_style", plainSubtitleStyle(plan));
    }
    if (const int rc = lavfi.avfilter_init_dict(subtitles, options.get()); rc < 0) {
        refuseSource(source, inputPath, rc);
    }
    check(lavfi.avfilter_graph_create_filter(&sink_, lavfi.avfilter_get_by_name("buffersink"),
                                             "burned", nullptr, nullptr, graph_.get()),
          "buffersink");
    check(lavfi.avfilter_link(source_, 0, subtitles, 0), "link");
    check(lavfi.avfilter_link(subtitles, 0, sink_, 0), "link");
    check(lavfi.avfilter_graph_config(graph_.get(), nullptr), "config");
}

SubtitleBurner::~SubtitleBurner() = default;

av::Frame SubtitleBurner::burn(av::Frame picture, double seconds) {
    if (bitmaps_) {
        bitmaps_->burn(*picture, seconds + offsetSeconds_);
        return picture;
    }
    const av::FilterLibrary& lavfi = av::lavfi();
    const std::int64_t pts = picture->pts;
    picture->pts = std::llround((seconds + offsetSeconds_) * 1000);
    check(lavfi.av_buffersrc_add_frame_flags(source_, picture.get(), AV_BUFFERSRC_FLAG_PUSH),
          "buffer");
    av::Frame burned = av::makeFrame();
    check(lavfi.av_buffersink_get_frame(sink_, burned.get()), "buffersink");
    burned->pts = pts;
    return burned;
}

} // namespace velmora::encoder
