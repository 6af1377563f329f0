/*
 * Turns a list of timed rectangles into a picture subtitle track and muxes it beside a copied
 * video stream. Both output streams have to be described before the header is written, and packet
 * times are rescaled after it, because the muxer may replace the time bases asked for. The cues
 * are encoded and queued first and the video packets follow; the interleaving writer orders the
 * two by timestamp. A negative result from a checked libav call becomes an exception that ends the
 * mux.
 */
#include "tests/encoder/dvd_subtitle_fixture.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cstring>
#include <stdexcept>
#include <string>

namespace velmora::encoder::test {
namespace {

void check(int rc, const char* what) {
    if (rc < 0) {
        throw std::runtime_error(std::string("DVD subtitle fixture: ") + what + " failed");
    }
}

// One rect: index 1 (white) inside a 2-pixel edge of index 2 (black), on a palette whose index
// 0 is clear.
AVSubtitleRect* block(const DvdCue& cue) {
    // av_mallocz rather than new, since avsubtitle_free later releases the rect with FFmpeg's own
    // allocator. The zeroing leaves the text pointers null, so nothing stray is freed there.
    auto* rect = static_cast<AVSubtitleRect*>(av_mallocz(sizeof(AVSubtitleRect)));
    rect->type = SUBTITLE_BITMAP;
    rect->x = cue.x;
    rect->y = cue.y;
    rect->w = cue.width;
    rect->h = cue.height;
    rect->nb_colors = 4;
    rect->linesize[0] = cue.width;
    rect->data[0] =
        static_cast<std::uint8_t*>(av_malloc(static_cast<std::size_t>(cue.width) * cue.height));
    for (int y = 0; y < cue.height; ++y) {
        for (int x = 0; x < cue.width; ++x) {
            const bool edge = x < 2 || y < 2 || x >= cue.width - 2 || y >= cue.height - 2;
            rect->data[0][y * cue.width + x] = edge ? 2 : 1;
        }
    }
    // Entries are 32-bit ARGB with alpha in the top byte, so 0xFF000000 is opaque black and zero
    // is clear. The loop above draws with 1 and 2; entry 3 goes unused.
    const std::uint32_t palette[4] = {0x00000000, 0xFFFFFFFF, 0xFF000000, 0x00000000};
    rect->data[1] = static_cast<std::uint8_t*>(av_malloc(sizeof palette));
    std::memcpy(rect->data[1], palette, sizeof palette);
    return rect;
}

} // namespace

void muxDvdSubtitles(const std::filesystem::path& video, const std::filesystem::path& output,
                     int frameWidth, int frameHeight, const std::vector<DvdCue>& cues,
                     bool isDefault) {
    AVFormatContext* in = nullptr;
    check(avformat_open_input(&in, video.c_str(), nullptr, nullptr), "open");
    check(avformat_find_stream_info(in, nullptr), "stream info");
    AVFormatContext* out = nullptr;
    check(avformat_alloc_output_context2(&out, nullptr, "matroska", output.c_str()), "output");
    AVStream* picture = avformat_new_stream(out, nullptr);
    check(avcodec_parameters_copy(picture->codecpar, in->streams[0]->codecpar), "copy");
    picture->time_base = in->streams[0]->time_base;

    const AVCodec* dvdsub = avcodec_find_encoder(AV_CODEC_ID_DVD_SUBTITLE);
    AVCodecContext* encoder = avcodec_alloc_context3(dvdsub);
    encoder->width = frameWidth;
    encoder->height = frameHeight;
    encoder->time_base = {1, 1000};
    check(avcodec_open2(encoder, dvdsub, nullptr), "dvdsub");
    AVStream* subtitles = avformat_new_stream(out, nullptr);
    check(avcodec_parameters_from_context(subtitles->codecpar, encoder), "parameters");
    subtitles->time_base = {1, 1000};
    subtitles->disposition = isDefault ? AV_DISPOSITION_DEFAULT : 0;
    av_dict_set(&subtitles->metadata, "language", "chi", 0);

    check(avio_open(&out->pb, output.c_str(), AVIO_FLAG_WRITE), "file");
    check(avformat_write_header(out, nullptr), "header");
    std::vector<std::uint8_t> buffer(1 << 20);
    for (const DvdCue& cue : cues) {
        AVSubtitle subtitle{};
        // A cue from 1.5 to 3.0 s gets pts 1500000, in microseconds, and end_display_time 1500, in
        // milliseconds counted from pts.
        subtitle.pts = static_cast<std::int64_t>(cue.start * AV_TIME_BASE);
        subtitle.end_display_time = static_cast<std::uint32_t>((cue.end - cue.start) * 1000);
        subtitle.num_rects = 1;
        subtitle.rects = static_cast<AVSubtitleRect**>(av_mallocz(sizeof(AVSubtitleRect*)));
        subtitle.rects[0] = block(cue);
        const int size = avcodec_encode_subtitle(encoder, buffer.data(),
                                                 static_cast<int>(buffer.size()), &subtitle);
        // Freed before the size is checked, so a failed encode does not leak the rect.
        avsubtitle_free(&subtitle);
        check(size, "encode");
        AVPacket* packet = av_packet_alloc();
        check(av_new_packet(packet, size), "packet");
        std::memcpy(packet->data, buffer.data(), static_cast<std::size_t>(size));
        packet->stream_index = subtitles->index;
        // Cues have to come in order of start: a dts lower than the one before it on the same
        // stream makes the muxer refuse the packet.
        packet->pts = packet->dts = static_cast<std::int64_t>(cue.start * 1000);
        packet->duration = static_cast<std::int64_t>((cue.end - cue.start) * 1000);
        av_packet_rescale_ts(packet, {1, 1000}, subtitles->time_base);
        check(av_interleaved_write_frame(out, packet), "write");
        av_packet_free(&packet);
    }
    AVPacket* packet = av_packet_alloc();
    while (av_read_frame(in, packet) >= 0) {
        if (packet->stream_index == 0) {
            av_packet_rescale_ts(packet, in->streams[0]->time_base, picture->time_base);
            packet->stream_index = picture->index;
            packet->pos = -1;
            check(av_interleaved_write_frame(out, packet), "write");
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    // Writes out the packets still queued for interleaving, so it has to run before the file is
    // closed.
    check(av_write_trailer(out), "trailer");
    avio_closep(&out->pb);
    avformat_free_context(out);
    avcodec_free_context(&encoder);
    avformat_close_input(&in);
}

} // namespace velmora::encoder::test
