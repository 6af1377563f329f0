#include "encoder/demux/input_file.h"

#include "encoder/errors.h"
#include "encoder/filter/orientation.h"
#include "encoder/libav/errors.h"
#include "encoder/text_format.h"

#include <cstdio>
#include <new>
#include <optional>

extern "C" {
#include <libavutil/display.h>
}

namespace velmora::encoder {
namespace {

constexpr int kDecoderThreads = 1; // the decoder has a thread of its own already
// Slower than one picture a minute is no video rate but a damaged header: treated as unknown.
constexpr double kMinSourceFrameRate = 1.0 / 60.0;
// The highest rate audio is recorded at; a damaged header can claim billions of samples a
// second, and resampling from that asks gigabytes of the filter.
constexpr int kMaxSourceSampleRate = 768000;

// The codec of a stream as a user can look it up: libav's name for it, or the FourCC or
// format tag the file gives when libav knows no codec by it.
Message codecName(const AVCodecParameters& parameters) {
    if (parameters.codec_id != AV_CODEC_ID_NONE) {
        const std::string name = avcodec_get_name(parameters.codec_id);
        return {name, name};
    }
    if (parameters.codec_type == AVMEDIA_TYPE_AUDIO) {
        char tag[16];
        std::snprintf(tag, sizeof tag, "0x%04X", parameters.codec_tag);
        return {format("格式代碼 {}", tag), format("format tag {}", tag)};
    }
    char fourcc[AV_FOURCC_MAX_STRING_SIZE] = {};
    av_fourcc_make_string(fourcc, parameters.codec_tag);
    return {format("FourCC {}", fourcc), format("FourCC {}", fourcc)};
}

// The decoder of a stream; the reason it cannot be had otherwise.
struct OpenedDecoder {
    av::CodecContext context;
    std::optional<Message> problem;
};

OpenedDecoder openDecoder(AVFormatContext* demuxer, int index) {
    AVStream* stream = demuxer->streams[index];
    const Message codec = codecName(*stream->codecpar);
    const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
    if (decoder == nullptr) {
        return {{},
                Message{format("這個 FFmpeg 沒有 {} 的解碼器", codec.chinese),
                        format("this FFmpeg has no decoder for {}", codec.english)}};
    }
    av::CodecContext context(avcodec_alloc_context3(decoder));
    if (!context) {
        throw std::bad_alloc();
    }
    avcodec_parameters_to_context(context.get(), stream->codecpar);
    context->pkt_timebase = stream->time_base;
    context->thread_count = kDecoderThreads;
    if (const int rc = avcodec_open2(context.get(), decoder, nullptr); rc < 0) {
        return {
            {},
            Message{format("{} 的解碼器無法開啟：{}", codec.chinese, av::errorMessage(rc).chinese),
                    format("the {} decoder cannot open it: {}", codec.english,
                           av::errorMessage(rc).english)}};
    }
    return {std::move(context), std::nullopt};
}

} // namespace

InputFile::InputFile(const std::string& inputPath) : path(inputPath) {
    AVFormatContext* raw = nullptr;
    // A path is only ever a local file: no protocol prefix is obeyed, and demuxers that would
    // open further files or URLs may open local files only.
    av::Dictionary options;
    options.set("protocol_whitelist", "file");
    if (const int rc = avformat_open_input(&raw, av::fileUrl(path).c_str(), nullptr, options.get());
        rc < 0) {
        if (rc == AVERROR(ENOENT)) {
            fail(ExitCode::Input, format("找不到輸入檔 {}。", path),
                 format("the input {} does not exist.", path));
        }
        if (rc == AVERROR_INVALIDDATA || rc == AVERROR_DEMUXER_NOT_FOUND) {
            fail(ExitCode::Input, format("無法開啟輸入檔 {}：不是可辨識的影片檔。", path),
                 format("cannot open the input {}: not a recognised video file.", path));
        }
        const Message reason = av::errorMessage(rc);
        fail(ExitCode::Input, format("無法開啟輸入檔 {}：{}。", path, reason.chinese),
             format("cannot open the input {}: {}.", path, reason.english));
    }
    demuxer.reset(raw);
    if (raw->pb != nullptr) {
        bytesAtOpen = avio_size(raw->pb);
    }
    if (const int rc = avformat_find_stream_info(raw, nullptr); rc < 0) {
        const Message reason = av::errorMessage(rc);
        fail(ExitCode::Input, format("無法讀取輸入檔 {} 的串流資訊：{}。", path, reason.chinese),
             format("cannot read the streams of {}: {}.", path, reason.english));
    }
    videoIndex = av_find_best_stream(raw, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (videoIndex < 0 || (raw->streams[videoIndex]->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
        fail(ExitCode::Input, format("輸入檔 {} 沒有視訊。", path),
             format("the input {} has no video.", path));
    }
    OpenedDecoder videoDecoder = openDecoder(raw, videoIndex);
    if (videoDecoder.problem) {
        fail(ExitCode::Input,
             format("無法解碼輸入檔 {} 的視訊：{}。", path, videoDecoder.problem->chinese),
             format("cannot decode the video of {}: {}.", path, videoDecoder.problem->english));
    }
    video = std::move(videoDecoder.context);
    // The first audio track, as AVI players take it; libav's best stream may be a later one.
    int audioTracks = 0;
    for (unsigned i = 0; i < raw->nb_streams; ++i) {
        const AVCodecParameters& track = *raw->streams[i]->codecpar;
        if (track.codec_type != AVMEDIA_TYPE_AUDIO) {
            continue;
        }
        if (++audioTracks == 1) {
            audioIndex = static_cast<int>(i);
        } else {
            const Message codec = codecName(track);
            const int channels = track.ch_layout.nb_channels;
            info.leftOutAudioTracks.push_back(
                {format("第 {} 條（{}，{} 聲道）", audioTracks, codec.chinese, channels),
                 format("track {} ({}, {} channel{})", audioTracks, codec.english, channels,
                        channels == 1 ? "" : "s")});
        }
    }
    for (unsigned i = 0; i < raw->nb_streams; ++i) {
        const AVStream& stream = *raw->streams[i];
        if (stream.codecpar->codec_type != AVMEDIA_TYPE_SUBTITLE) {
            continue;
        }
        const AVCodecDescriptor* descriptor = avcodec_descriptor_get(stream.codecpar->codec_id);
        const AVDictionaryEntry* language = av_dict_get(stream.metadata, "language", nullptr, 0);
        info.subtitleTracks.push_back(
            {static_cast<int>(i), codecName(*stream.codecpar).english,
             language != nullptr ? language->value : "",
             (stream.disposition & AV_DISPOSITION_FORCED) != 0,
             (stream.disposition & AV_DISPOSITION_DEFAULT) != 0,
             descriptor != nullptr && (descriptor->props & AV_CODEC_PROP_BITMAP_SUB) != 0});
    }
    if (audioIndex >= 0) {
        // A track we cannot decode is still there: the plan refuses it unless -n drops audio.
        OpenedDecoder audioDecoder = openDecoder(raw, audioIndex);
        if (audioDecoder.context && audioDecoder.context->sample_rate > kMaxSourceSampleRate) {
            const int rate = audioDecoder.context->sample_rate;
            audioDecoder = {{},
                            Message{format("標頭宣告的取樣率 {} Hz 超出音訊的範圍（最高 {} Hz）",
                                           rate, kMaxSourceSampleRate),
                                    format("its header declares a sample rate of {} Hz, beyond "
                                           "any audio's (at most {} Hz)",
                                           rate, kMaxSourceSampleRate)}};
        }
        audio = std::move(audioDecoder.context);
        info.undecodableAudio = std::move(audioDecoder.problem);
        if (!audio) {
            audioIndex = -1;
        }
    }
    AVStream* vs = raw->streams[videoIndex];
    info.width = video->width;
    info.height = video->height;
    info.sampleAspect = av_guess_sample_aspect_ratio(raw, vs, nullptr);
    std::size_t matrixSize = 0;
    const std::uint8_t* matrix =
        av_stream_get_side_data(vs, AV_PKT_DATA_DISPLAYMATRIX, &matrixSize);
    if (matrix != nullptr && matrixSize >= 9 * sizeof(std::int32_t)) {
        const auto* entries = reinterpret_cast<const std::int32_t*>(matrix);
        info.rotation = av_display_rotation_get(entries);
        info.orientation = orientationOf(entries).value_or(Orientation{});
    }
    info.transfer = video->color_trc;
    info.primaries = video->color_primaries;
    info.matrix = video->colorspace;
    info.frameRate = av_guess_frame_rate(raw, vs, nullptr);
    if (av_q2d(info.frameRate) < kMinSourceFrameRate) {
        info.frameRate = AVRational{0, 1};
    }
    if (raw->duration > 0) {
        info.durationSeconds = static_cast<double>(raw->duration) / AV_TIME_BASE;
    } else if (vs->duration > 0) {
        info.durationSeconds = vs->duration * av_q2d(vs->time_base);
    }
    const double pictureSeconds = info.frameRate.num > 0 ? 1.0 / av_q2d(info.frameRate) : 0;
    // Each picture takes at least a chunk header of this many bytes; a header that counts more
    // pictures than the file can hold gives no length at all, and progress follows the bytes.
    constexpr std::int64_t kMinBytesPerPicture = 8;
    const bool countFits = bytesAtOpen <= 0 || vs->nb_frames <= bytesAtOpen / kMinBytesPerPicture;
    if (vs->nb_frames > 0 && pictureSeconds > 0 && countFits) {
        declaredVideoSeconds = static_cast<double>(vs->nb_frames) * pictureSeconds;
    }
    if (!countFits) {
        info.durationSeconds = 0;
    }
    if (audio) {
        info.hasAudio = true;
        info.sampleRate = audio->sample_rate;
        info.channels = audio->ch_layout.nb_channels;
    }
    if (vs->start_time != AV_NOPTS_VALUE) {
        originSeconds = vs->start_time * av_q2d(vs->time_base);
    }
}

double InputFile::secondsOf(int streamIndex, std::int64_t timestamp) const {
    return timestamp * av_q2d(demuxer->streams[streamIndex]->time_base) - originSeconds;
}

} // namespace velmora::encoder
