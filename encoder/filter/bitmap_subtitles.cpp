#include "encoder/filter/bitmap_subtitles.h"

#include "encoder/errors.h"
#include "encoder/filter/orientation.h"
#include "encoder/filter/subtitle_track.h"
#include "encoder/libav/errors.h"
#include "encoder/libav/owners.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace velmora::encoder {
namespace {

int evenDown(int n) {
    return n & ~1;
}

// A decoded subtitle's pictures, copied out of libav's buffers.
std::vector<SubtitleBitmap> bitmapsOf(const AVSubtitle& subtitle) {
    std::vector<SubtitleBitmap> bitmaps;
    for (unsigned i = 0; i < subtitle.num_rects; ++i) {
        const AVSubtitleRect& rect = *subtitle.rects[i];
        if (rect.type != SUBTITLE_BITMAP || rect.w <= 0 || rect.h <= 0 || rect.data[0] == nullptr ||
            rect.data[1] == nullptr || rect.nb_colors <= 0) {
            continue;
        }
        SubtitleBitmap bitmap{rect.x, rect.y, rect.w, rect.h, {}, {}};
        bitmap.indices.resize(static_cast<std::size_t>(rect.w) * rect.h);
        for (int row = 0; row < rect.h; ++row) {
            std::copy_n(rect.data[0] + static_cast<std::ptrdiff_t>(row) * rect.linesize[0], rect.w,
                        bitmap.indices.begin() + static_cast<std::ptrdiff_t>(row) * rect.w);
        }
        const auto* palette = reinterpret_cast<const std::uint32_t*>(rect.data[1]);
        bitmap.palette.assign(palette, palette + std::min(rect.nb_colors, 256));
        bitmap.palette.resize(256, 0);
        bitmaps.push_back(std::move(bitmap));
    }
    return bitmaps;
}

std::uint8_t blend(std::uint8_t over, std::uint8_t under, std::uint8_t alpha) {
    return static_cast<std::uint8_t>((over * alpha + under * (255 - alpha) + 127) / 255);
}

} // namespace

BitmapSubtitles::BitmapSubtitles(const Plan& plan, const std::string& inputPath, int sourceWidth,
                                 int sourceHeight)
    : plan_(plan) {
    const SubtitleSource& source = plan.subtitles;
    av::CodecContext decoder;
    AVRational timeBase{1, 1000};
    int streamWidth = 0;
    int streamHeight = 0;
    std::vector<BitmapCue> cues;
    readTrackPackets(
        inputPath, source.track.streamIndex, source.trackNumber, source.track.codec,
        [&](const AVStream& stream, const AVPacket& packet) {
            if (!decoder) {
                const AVCodec* codec = avcodec_find_decoder(stream.codecpar->codec_id);
                if (codec == nullptr) {
                    refuseTrack(inputPath, source.trackNumber, source.track.codec,
                                av::errorMessage(AVERROR_DECODER_NOT_FOUND));
                }
                decoder.reset(avcodec_alloc_context3(codec));
                if (!decoder) {
                    throw std::bad_alloc();
                }
                avcodec_parameters_to_context(decoder.get(), stream.codecpar);
                decoder->pkt_timebase = timeBase = stream.time_base;
                streamWidth = stream.codecpar->width;
                streamHeight = stream.codecpar->height;
                if (const int rc = avcodec_open2(decoder.get(), codec, nullptr); rc < 0) {
                    refuseTrack(inputPath, source.trackNumber, source.track.codec,
                                av::errorMessage(rc));
                }
            }
            AVSubtitle subtitle{};
            int got = 0;
            // A damaged cue is left out, as a player would.
            if (avcodec_decode_subtitle2(decoder.get(), &subtitle, &got,
                                         const_cast<AVPacket*>(&packet)) < 0 ||
                got == 0) {
                return;
            }
            const double base = subtitle.pts != AV_NOPTS_VALUE
                                    ? static_cast<double>(subtitle.pts) / AV_TIME_BASE
                                    : static_cast<double>(packet.pts) * av_q2d(timeBase);
            BitmapCue cue;
            cue.start = base + subtitle.start_display_time / 1000.0;
            // A cue without an end of its own (a Blu-ray one, or DVD's without a stop) lasts
            // until the next; settle() cuts every cue there anyway.
            if (subtitle.end_display_time > subtitle.start_display_time &&
                subtitle.end_display_time != UINT32_MAX) {
                cue.end = base + subtitle.end_display_time / 1000.0;
            } else if (packet.duration > 0) {
                cue.end = base + static_cast<double>(packet.duration) * av_q2d(timeBase);
            }
            cue.bitmaps = bitmapsOf(subtitle);
            avsubtitle_free(&subtitle);
            cues.push_back(std::move(cue));
        });
    // The track's frame: as the decoder learnt it (DVD's size line, Blu-ray's composition),
    // else as the container says, else the source's own.
    int frameWidth = decoder && decoder->width > 0 ? decoder->width : streamWidth;
    int frameHeight = decoder && decoder->height > 0 ? decoder->height : streamHeight;
    // Players lay a track over the picture as shown, so a rotated source's subtitles stay level.
    const Size shown = shownSize({sourceWidth, sourceHeight}, plan.orientation);
    if (frameWidth <= 0 || frameHeight <= 0) {
        frameWidth = shown.width;
        frameHeight = shown.height;
    }
    scaleX_ = static_cast<double>(shown.width) / frameWidth;
    scaleY_ = static_cast<double>(shown.height) / frameHeight;
    settle(std::move(cues));
}

void BitmapSubtitles::settle(std::vector<BitmapCue> cues) {
    std::ranges::stable_sort(cues, {}, &BitmapCue::start);
    // A picture subtitle replaces the one before it.
    for (std::size_t i = 0; i + 1 < cues.size(); ++i) {
        cues[i].end = std::min(cues[i].end, cues[i + 1].start);
    }
    cues_ = std::move(cues);
}

Rect BitmapSubtitles::place(const Rect& onTrack) const {
    const double toPictureX = static_cast<double>(plan_.picture.width) / plan_.crop.width;
    const double toPictureY = static_cast<double>(plan_.picture.height) / plan_.crop.height;
    const double left = plan_.picture.x + (onTrack.x * scaleX_ - plan_.crop.x) * toPictureX;
    const double top = plan_.picture.y + (onTrack.y * scaleY_ - plan_.crop.y) * toPictureY;
    Rect at;
    at.width =
        std::clamp(2 * static_cast<int>(std::lround(onTrack.width * scaleX_ * toPictureX / 2)), 2,
                   evenDown(plan_.width));
    at.height =
        std::clamp(2 * static_cast<int>(std::lround(onTrack.height * scaleY_ * toPictureY / 2)), 2,
                   evenDown(plan_.height));
    // What a crop or the frame's edge would cut off moves in whole instead: a line of
    // subtitles matters more than its exact place.
    at.x = evenDown(std::clamp(static_cast<int>(std::lround(left)), 0, plan_.width - at.width));
    at.y = evenDown(std::clamp(static_cast<int>(std::lround(top)), 0, plan_.height - at.height));
    return at;
}

void BitmapSubtitles::prepare(const BitmapCue& cue) {
    patches_.clear();
    for (const SubtitleBitmap& bitmap : cue.bitmaps) {
        Patch patch;
        patch.at = place({bitmap.x, bitmap.y, bitmap.width, bitmap.height});
        const int w = patch.at.width;
        const int h = patch.at.height;
        std::vector<std::uint32_t> argb(bitmap.indices.size());
        std::ranges::transform(bitmap.indices, argb.begin(),
                               [&](std::uint8_t index) { return bitmap.palette[index]; });
        // The palette's colours become the picture's studio-range BT.601 as they are scaled.
        const av::Sws sws(sws_getContext(bitmap.width, bitmap.height, AV_PIX_FMT_RGB32, w, h,
                                         AV_PIX_FMT_YUVA420P, SWS_BILINEAR, nullptr, nullptr,
                                         nullptr));
        if (!sws) {
            throw std::bad_alloc();
        }
        patch.y.resize(static_cast<std::size_t>(w) * h);
        patch.alpha.resize(patch.y.size());
        patch.u.resize(static_cast<std::size_t>(w / 2) * (h / 2));
        patch.v.resize(patch.u.size());
        const std::uint8_t* in[4] = {reinterpret_cast<const std::uint8_t*>(argb.data()), nullptr,
                                     nullptr, nullptr};
        const int inStride[4] = {bitmap.width * 4, 0, 0, 0};
        std::uint8_t* out[4] = {patch.y.data(), patch.u.data(), patch.v.data(), patch.alpha.data()};
        const int outStride[4] = {w, w / 2, w / 2, w};
        sws_scale(sws.get(), in, inStride, 0, bitmap.height, out, outStride);
        patch.chromaAlpha.resize(patch.u.size());
        for (int row = 0; row < h / 2; ++row) {
            for (int col = 0; col < w / 2; ++col) {
                const std::size_t top = static_cast<std::size_t>(2 * row) * w + 2 * col;
                patch.chromaAlpha[static_cast<std::size_t>(row) * (w / 2) + col] =
                    static_cast<std::uint8_t>((patch.alpha[top] + patch.alpha[top + 1] +
                                               patch.alpha[top + w] + patch.alpha[top + w + 1] +
                                               2) /
                                              4);
            }
        }
        patches_.push_back(std::move(patch));
    }
}

void BitmapSubtitles::burn(AVFrame& picture, double trackSeconds) {
    while (next_ < cues_.size() && cues_[next_].start <= trackSeconds) {
        ++next_;
    }
    const bool showing =
        next_ > 0 && trackSeconds < cues_[next_ - 1].end && !cues_[next_ - 1].bitmaps.empty();
    if (!showing) {
        return;
    }
    if (prepared_ != next_ - 1) {
        prepare(cues_[next_ - 1]);
        prepared_ = next_ - 1;
    }
    if (const int rc = av_frame_make_writable(&picture); rc < 0) {
        throw std::bad_alloc();
    }
    for (const Patch& patch : patches_) {
        const int w = patch.at.width;
        for (int row = 0; row < patch.at.height; ++row) {
            std::uint8_t* line =
                picture.data[0] +
                static_cast<std::ptrdiff_t>(patch.at.y + row) * picture.linesize[0] + patch.at.x;
            for (int col = 0; col < w; ++col) {
                const std::size_t at = static_cast<std::size_t>(row) * w + col;
                line[col] = blend(patch.y[at], line[col], patch.alpha[at]);
            }
        }
        for (int plane = 1; plane <= 2; ++plane) {
            const std::vector<std::uint8_t>& colour = plane == 1 ? patch.u : patch.v;
            for (int row = 0; row < patch.at.height / 2; ++row) {
                std::uint8_t* line =
                    picture.data[plane] +
                    static_cast<std::ptrdiff_t>(patch.at.y / 2 + row) * picture.linesize[plane] +
                    patch.at.x / 2;
                for (int col = 0; col < w / 2; ++col) {
                    const std::size_t at = static_cast<std::size_t>(row) * (w / 2) + col;
                    line[col] = blend(colour[at], line[col], patch.chromaAlpha[at]);
                }
            }
        }
    }
}

} // namespace velmora::encoder
