/*
 * Turns one menu page into a Video CD still: a short MPEG file holding a single I-picture.
 * menuLines builds the text, title first and keys last, and drawPage relies on that order to place
 * and colour the lines. writeMenuStill encodes the drawn frame and muxes it through libavformat's
 * "vcd" format. Only when that file is closed does markAsStill read it back and change its stream
 * ids. Failures on the way are reported against the output path, and a cancel is kept apart from
 * them.
 */
#include "encoder/disc/menu_still.h"

#include "encoder/disc/album_layout.h"
#include "encoder/errors.h"
#include "encoder/libav/errors.h"
#include "encoder/libav/filter_library.h"
#include "encoder/libav/owners.h"
#include "encoder/mux/output_context.h"
#include "encoder/setup/plan.h"
#include "encoder/text_format.h"

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>

extern "C" {
#include <libavutil/opt.h>
}

namespace velmora::encoder::disc {
namespace {

// The product's Ming face, then the CJK face Debian's desktops have.
constexpr std::array<const char*, 2> kFonts{
    "/usr/share/fonts/truetype/arphic/uming.ttc",
    "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"};
// A TV hides up to a tenth of the picture on each side: the text stays within the rest.
constexpr double kSafeMargin = 0.1;
// The title, a line per film and the keys' line share the safe height.
constexpr int kLinesPerPage = kFilmsPerPage + 2;
// Dark blue behind white and yellow: high contrast that no TV blooms.
constexpr std::array<std::uint8_t, 3> kBackgroundYuv{35, 180, 120};
// Scaled by FF_QP2LAMBDA into the encoder's global_quality; a lower value keeps more detail and
// makes a larger picture.
constexpr int kStillQuantiser = 3;
constexpr std::uint8_t kMotionVideoStream = 0xE0;
constexpr std::uint8_t kLowResolutionStill = 0xE1;

// The reason is set inside a sentence that brings its own full stop, so callers pass it without
// one.
[[noreturn]] void menuFailed(const std::string& path, const Message& reason) {
    fail(ExitCode::Output, format("無法製作光碟選單的畫面 {}：{}。", path, reason.chinese),
         format("cannot make the disc menu's picture {}: {}.", path, reason.english));
}

// AVERROR_EXIT is negative like every libav error, so it has to be tested first; otherwise a
// cancel during writing would be reported as a failed menu. Zero and positive results pass.
void check(int rc, const std::string& path) {
    if (rc == AVERROR_EXIT) {
        failCancelled();
    }
    if (rc < 0) {
        menuFailed(path, av::errorMessage(rc));
    }
}

// The first font present wins, so the order of kFonts is the preference. The error_code overload
// makes a path that cannot be examined count as absent instead of throwing.
const char* menuFont(const std::string& path) {
    for (const char* font : kFonts) {
        std::error_code ignored;
        if (std::filesystem::is_regular_file(font, ignored)) {
            return font;
        }
    }
    menuFailed(path, {"找不到中文字型：請安裝 fonts-arphic-uming 套件",
                      "no Chinese font: install the fonts-arphic-uming package"});
}

// A character's width in half-width units: the CJK ranges are twice as wide as Latin.
int columns(char32_t c) {
    // The border is U+1100: "é" (U+00E9) counts 1, "中" (U+4E2D) counts 2.
    return c >= 0x1100 ? 2 : 1;
}

// The text cut to at most `limit` half-width columns, with "…" where it was cut.
std::string fitted(const std::string& text, int limit) {
    // Walks the UTF-8 text one character at a time, so a cut never falls inside a character. With
    // a limit of 4, "abcdef" passes it at "e" and becomes "abc…"; "中文字" passes it at "字" and
    // becomes "中…".
    int used = 0;
    std::size_t previous = 0; // where the character before this one starts
    for (std::size_t start = 0; start < text.size();) {
        const auto byte = static_cast<unsigned char>(text[start]);
        // The lead byte tells the sequence's length: 0xE4 gives 3.
        const std::size_t length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
        // Keeps the lead byte's payload bits: the mask is 0x1F, 0x0F or 0x07 for 2, 3 or 4 bytes.
        // E4 B8 AD starts as 4, then grows to 0x138 and 0x4E2D, "中".
        char32_t c = length == 1 ? byte : byte & (0x3F >> (length - 1));
        // The second condition stops at the end of a text whose last character is incomplete.
        for (std::size_t k = 1; k < length && start + k < text.size(); ++k) {
            c = (c << 6) | (static_cast<unsigned char>(text[start + k]) & 0x3F);
        }
        used += columns(c);
        if (used > limit) {
            // The one before goes too, to make room for the mark.
            return text.substr(0, start > 0 ? previous : 0) + "…";
        }
        previous = start;
        start += length;
    }
    return text;
}

// Draws the lines on a frame of the background colour, through drawtext filters.
av::Frame drawPage(const std::vector<std::string>& lines, const VideoCdPicture& still,
                   const std::string& path) {
    const av::FilterLibrary& lavfi = av::lavfi();
    av::Frame frame = av::makeFrame();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = still.width;
    frame->height = still.height;
    // The buffer's size comes from the format, width and height, so those are set before this
    // call.
    check(av_frame_get_buffer(frame.get(), 0), path);
    // 4:2:0 chroma planes have half the rows: 480 of luma go with 240 of each chroma. Filling
    // whole linesizes covers any padding at the row ends too.
    for (int plane = 0; plane < 3; ++plane) {
        const int rows = plane == 0 ? still.height : still.height / 2;
        std::memset(frame->data[plane], kBackgroundYuv[static_cast<std::size_t>(plane)],
                    static_cast<std::size_t>(frame->linesize[plane]) * rows);
    }
    // The graph owns the filters created in it, so the raw pointers below are never freed one by
    // one.
    const av::FilterGraph graph(lavfi.avfilter_graph_alloc());
    if (!graph) {
        throw std::bad_alloc();
    }
    AVFilterContext* source = nullptr;
    // These must describe the frame sent in below. The time base is one picture's duration, the
    // rate turned upside down.
    const std::string sourceArgs =
        format("video_size={}x{}:pix_fmt={}:time_base={}/{}:pixel_aspect=1/1", still.width,
               still.height, static_cast<int>(AV_PIX_FMT_YUV420P), still.rateDen, still.rateNum);
    check(lavfi.avfilter_graph_create_filter(&source, lavfi.avfilter_get_by_name("buffer"), "in",
                                             sourceArgs.c_str(), nullptr, graph.get()),
          path);
    const char* font = menuFont(path);
    const int top = static_cast<int>(still.height * kSafeMargin);
    // For a height of 480, top is 48 and the lines divide 384 between them; the division rounds
    // down, so they never run past the safe height.
    const int lineHeight = static_cast<int>(still.height * (1 - 2 * kSafeMargin)) / kLinesPerPage;
    AVFilterContext* previous = source;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        // Only allocated here: drawtext loads its font when initialised, so the options have to be
        // set before avfilter_init_str.
        AVFilterContext* draw = lavfi.avfilter_graph_alloc_filter(
            graph.get(), lavfi.avfilter_get_by_name("drawtext"), nullptr);
        if (draw == nullptr) {
            menuFailed(path, {"libavfilter 沒有 drawtext", "libavfilter lacks drawtext"});
        }
        // Set as options, never parsed from a filter string, so a name is only ever text.
        const bool title = k == 0;
        const bool keys = k + 1 == lines.size();
        check(av_opt_set(draw, "fontfile", font, AV_OPT_SEARCH_CHILDREN), path);
        check(av_opt_set(draw, "text", lines[k].c_str(), AV_OPT_SEARCH_CHILDREN), path);
        // Otherwise drawtext would expand "%{...}" and backslashes in a film's name.
        check(av_opt_set(draw, "expansion", "none", AV_OPT_SEARCH_CHILDREN), path);
        check(av_opt_set(draw, "fontcolor", title ? "yellow" : "white", AV_OPT_SEARCH_CHILDREN),
              path);
        // Letters take four fifths of a line's height, the keys' line three fifths: a line of 40
        // gives 32 and 24.
        check(av_opt_set(draw, "fontsize", std::to_string(lineHeight * (keys ? 3 : 4) / 5).c_str(),
                         AV_OPT_SEARCH_CHILDREN),
              path);
        // drawtext evaluates the title's expression itself, since only it knows the text's width,
        // tw.
        check(av_opt_set(draw, "x",
                         title ? "(w-tw)/2" : format("{}", still.width * kSafeMargin).c_str(),
                         AV_OPT_SEARCH_CHILDREN),
              path);
        check(av_opt_set(
                  draw, "y",
                  std::to_string(top + lineHeight * static_cast<int>(keys ? kLinesPerPage - 1 : k))
                      .c_str(),
                  AV_OPT_SEARCH_CHILDREN),
              path);
        check(lavfi.avfilter_init_str(draw, nullptr), path);
        // Each filter draws on the picture of the one before, so the last one's output carries all
        // the lines.
        check(lavfi.avfilter_link(previous, 0, draw, 0), path);
        previous = draw;
    }
    AVFilterContext* sink = nullptr;
    check(lavfi.avfilter_graph_create_filter(&sink, lavfi.avfilter_get_by_name("buffersink"), "out",
                                             nullptr, nullptr, graph.get()),
          path);
    check(lavfi.avfilter_link(previous, 0, sink, 0), path);
    check(lavfi.avfilter_graph_config(graph.get(), nullptr), path);
    frame->pts = 0;
    // This takes over the frame's buffer and leaves `frame` empty; the picture is afterwards only
    // in `drawn`.
    check(lavfi.av_buffersrc_add_frame(source, frame.get()), path);
    // A null frame ends the input, so the graph waits for no more pictures.
    check(lavfi.av_buffersrc_add_frame(source, nullptr), path);
    av::Frame drawn = av::makeFrame();
    check(lavfi.av_buffersink_get_frame(sink, drawn.get()), path);
    return drawn;
}

// libavformat writes every MPEG video stream as motion video; a Video CD still is told apart
// by its stream id alone, in each packet and in the system header's list.
void markAsStill(const std::string& path) {
    // Reads the whole file, then steps from header to header by their lengths. A packet's payload
    // is jumped over, so bytes in it that look like a start code are left alone. Ids are replaced
    // byte for byte, so nothing moves.
    std::ifstream in(path, std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(data[i]); };
    constexpr std::size_t kPackHeaderBytes = 12;
    constexpr std::size_t kSystemHeaderFixedBytes = 12;
    for (std::size_t i = 0; i + 6 <= data.size();) {
        if (byte(i) != 0 || byte(i + 1) != 0 || byte(i + 2) != 1) {
            // The rest of a sector after the end code is zeros: on to the next sector.
            i = (i / kVideoCdPacketSize + 1) * kVideoCdPacketSize;
            continue;
        }
        const std::uint8_t code = byte(i + 3);
        // An MPEG-1 pack header has a fixed size and no length field, so it cannot take the
        // general step below.
        if (code == 0xBA) {
            i += kPackHeaderBytes;
            continue;
        }
        if (code == 0xB9) {
            i += 4;
            continue;
        }
        // Big-endian, counting the bytes after the field itself: 0x01 0x02 is 258, so the next
        // header is 264 bytes on.
        const std::size_t length = (static_cast<std::size_t>(byte(i + 4)) << 8) | byte(i + 5);
        if (code == 0xBB) {
            // After the fixed part come three bytes per stream, the id first. With one stream the
            // length is 9, so j takes the value i + 12 only.
            for (std::size_t j = i + kSystemHeaderFixedBytes; j < i + 6 + length; j += 3) {
                if (byte(j) == kMotionVideoStream) {
                    data[j] = static_cast<char>(kLowResolutionStill);
                }
            }
        } else if (code == kMotionVideoStream) {
            data[i + 3] = static_cast<char>(kLowResolutionStill);
        }
        i += 6 + length;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << data;
    // Closing flushes what is still buffered, so a full disk shows in the test below.
    out.close();
    if (!out) {
        menuFailed(path, {"無法寫入", "cannot write it"});
    }
}

} // namespace

// The title may take 28 columns and a name 24: the four between them hold a number such as "12. ",
// so both end at the same width.
std::vector<std::string> menuLines(const MenuPage& page) {
    constexpr int kNameColumns = 24;
    std::vector<std::string> lines{fitted(page.title, kNameColumns + 4)};
    for (std::size_t k = 0; k < page.names.size(); ++k) {
        // Numbers run on from the page's first: with firstNumber 7, the second name gets "8. ".
        lines.push_back(format("{}. {}", page.firstNumber + static_cast<int>(k),
                               fitted(page.names[k], kNameColumns)));
    }
    std::string keys = "按數字鍵播放 Press a number";
    if (page.previous || page.next) {
        keys = format("數字鍵播放{}{}", page.previous ? "　PREV 上一頁" : "",
                      page.next ? "　NEXT 下一頁" : "");
    }
    lines.push_back(keys);
    return lines;
}

// The steps depend on each other: the encoder is opened before its parameters are copied to the
// stream, the header is written before the first packet, and the file is closed before markAsStill
// rewrites it.
void writeMenuStill(const MenuPage& page, const VideoCdPicture& still, const std::string& path,
                    const CancelToken& cancel) {
    av::Frame picture = drawPage(menuLines(page), still, path);
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG1VIDEO);
    av::CodecContext encoder(avcodec_alloc_context3(codec));
    if (!encoder) {
        throw std::bad_alloc();
    }
    encoder->width = still.width;
    encoder->height = still.height;
    encoder->pix_fmt = AV_PIX_FMT_YUV420P;
    encoder->time_base = AVRational{still.rateDen, still.rateNum};
    encoder->framerate = AVRational{still.rateNum, still.rateDen};
    // With no B-pictures and a group of one, the encoder can only make I-pictures and holds none
    // back for reordering.
    encoder->gop_size = 1;
    encoder->max_b_frames = 0;
    // Codes at a fixed quantiser instead of aiming at a bit rate, which means little for a single
    // picture.
    encoder->flags |= AV_CODEC_FLAG_QSCALE;
    encoder->global_quality = FF_QP2LAMBDA * kStillQuantiser;
    check(avcodec_open2(encoder.get(), codec, nullptr), path);
    av::OutputContext output =
        createOutput("vcd", path, kVideoCdPacketSize, cancel,
                     {"建立選單畫面的 MPEG 檔", "setting up the menu's MPEG file"});
    AVStream* stream = avformat_new_stream(output.get(), nullptr);
    if (stream == nullptr) {
        throw std::bad_alloc();
    }
    check(avcodec_parameters_from_context(stream->codecpar, encoder.get()), path);
    stream->time_base = encoder->time_base;
    av::Dictionary options;
    check(openOutput(*output, path, options), path);
    // The frame comes from the filter graph with its own timing and type, so both are set again
    // for the encoder.
    picture->pts = 0;
    picture->pict_type = AV_PICTURE_TYPE_I;
    check(avcodec_send_frame(encoder.get(), picture.get()), path);
    // A null frame tells the encoder that no more come, so the loop below gets its last packet and
    // then the end.
    check(avcodec_send_frame(encoder.get(), nullptr), path);
    av::Packet packet = av::makePacket();
    while (avcodec_receive_packet(encoder.get(), packet.get()) == 0) {
        // Writing the header may replace the stream's time base with the muxer's own, so the
        // packet's times are converted from the encoder's.
        av_packet_rescale_ts(packet.get(), encoder->time_base, stream->time_base);
        packet->stream_index = stream->index;
        check(av_interleaved_write_frame(output.get(), packet.get()), path);
    }
    check(closeOutput(*output), path);
    markAsStill(path);
}

} // namespace velmora::encoder::disc
