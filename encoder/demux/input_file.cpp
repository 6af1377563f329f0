#include "encoder/demux/input_file.h"

#include "encoder/errors.h"
#include "encoder/libav/errors.h"
#include "encoder/text_format.h"

#include <new>

namespace velmora::encoder {
namespace {

constexpr int kDecoderThreads = 1; // the decoder has a thread of its own already
// Slower than one picture a minute is no video rate but a damaged header: treated as unknown.
constexpr double kMinSourceFrameRate = 1.0 / 60.0;

// The decoder of a stream, or an empty one when an optional stream cannot be decoded.
av::CodecContext openDecoder(AVFormatContext* demuxer, int index, const std::string& path,
                             bool required) {
    AVStream* stream = demuxer->streams[index];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (codec == nullptr) {
        if (!required) {
            return {};
        }
        fail(ExitCode::Input,
             format("無法解碼輸入檔 {} 的視訊（編碼 {}）。", path,
                    avcodec_get_name(stream->codecpar->codec_id)),
             format("cannot decode the video of {} (codec {}).", path,
                    avcodec_get_name(stream->codecpar->codec_id)));
    }
    av::CodecContext context(avcodec_alloc_context3(codec));
    if (!context) {
        throw std::bad_alloc();
    }
    avcodec_parameters_to_context(context.get(), stream->codecpar);
    context->pkt_timebase = stream->time_base;
    context->thread_count = kDecoderThreads;
    if (const int rc = avcodec_open2(context.get(), codec, nullptr); rc < 0) {
        if (!required) {
            return {};
        }
        fail(ExitCode::Input,
             format("無法開啟輸入檔 {} 的視訊解碼器：{}。", path, av::errorText(rc)),
             format("cannot open the video decoder of {}: {}.", path, av::errorText(rc)));
    }
    return context;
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
        const bool missing = rc == AVERROR(ENOENT);
        fail(ExitCode::Input,
             missing
                 ? format("找不到輸入檔 {}。", path)
                 : format("無法開啟輸入檔 {}：不是可辨識的影片檔（{}）。", path, av::errorText(rc)),
             missing ? format("the input {} does not exist.", path)
                     : format("cannot open the input {}: not a recognised video file ({}).", path,
                              av::errorText(rc)));
    }
    demuxer.reset(raw);
    if (raw->pb != nullptr) {
        bytesAtOpen = avio_size(raw->pb);
    }
    if (const int rc = avformat_find_stream_info(raw, nullptr); rc < 0) {
        fail(ExitCode::Input, format("無法讀取輸入檔 {} 的串流資訊：{}。", path, av::errorText(rc)),
             format("cannot read the streams of {}: {}.", path, av::errorText(rc)));
    }
    videoIndex = av_find_best_stream(raw, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (videoIndex < 0 || (raw->streams[videoIndex]->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
        fail(ExitCode::Input, format("輸入檔 {} 沒有視訊。", path),
             format("the input {} has no video.", path));
    }
    video = openDecoder(raw, videoIndex, path, true);
    audioIndex = av_find_best_stream(raw, AVMEDIA_TYPE_AUDIO, -1, videoIndex, nullptr, 0);
    if (audioIndex >= 0) {
        audio = openDecoder(raw, audioIndex, path, false);
        if (!audio) {
            audioIndex = -1;
        }
    }
    AVStream* vs = raw->streams[videoIndex];
    info.width = video->width;
    info.height = video->height;
    info.sampleAspect = av_guess_sample_aspect_ratio(raw, vs, nullptr);
    info.frameRate = av_guess_frame_rate(raw, vs, nullptr);
    if (av_q2d(info.frameRate) < kMinSourceFrameRate) {
        info.frameRate = AVRational{0, 1};
    }
    if (raw->duration > 0) {
        info.durationSeconds = static_cast<double>(raw->duration) / AV_TIME_BASE;
    } else if (vs->duration > 0) {
        info.durationSeconds = vs->duration * av_q2d(vs->time_base);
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
