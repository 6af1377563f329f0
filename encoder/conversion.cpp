#include "encoder/conversion.h"

#include "encoder/bounded_queue.h"
#include "encoder/errors.h"
#include "encoder/libav.h"
#include "encoder/output_file.h"
#include "encoder/text_format.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <exception>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace velmora::encoder {

namespace {

constexpr std::size_t kQueueCapacity = 8;
constexpr int kEncoderThreads = 2;
constexpr int kDecoderThreads = 1;          // the decoder has a thread of its own already
constexpr double kAudioGapTolerance = 0.04; // seconds of drift before silence is inserted
constexpr double kMaxTimestampJump = 1.0;   // seconds past the input's end a timestamp may leap
// Without a known length, a leap this far past the expected time is still damage.
constexpr double kMaxGapWithoutLength = 600.0;
// Slower than one picture a minute is no video rate but a damaged header: treated as unknown.
constexpr double kMinSourceFrameRate = 1.0 / 60.0;
constexpr auto kProgressInterval = std::chrono::milliseconds(200);
constexpr std::uint8_t kBlackLuma = 16;
constexpr std::uint8_t kBlackChroma = 128;
constexpr double kPreloadMarginSeconds = 0.1;
constexpr int kMaxDelayMarginMicros = 300000;
constexpr float kMaxVbvUseShare = 0.25f;
// Paths go to libavformat behind this prefix, so a colon in a name never selects a protocol.
constexpr std::string_view kFileProtocol = "file:";

std::atomic<int> gUnderflows{0};

void libavLog(void*, int level, const char* format, va_list args) {
    if (level > AV_LOG_WARNING) {
        return;
    }
    char line[512];
    std::vsnprintf(line, sizeof line, format, args);
    if (std::strstr(line, "buffer underflow") != nullptr) {
        gUnderflows.fetch_add(1);
    }
}

double seconds(AVRational r) {
    return r.den == 0 ? 0.0 : static_cast<double>(r.num) / r.den;
}

std::string timeText(double t) {
    if (t < 0 || !std::isfinite(t)) {
        t = 0;
    }
    const int minutes = static_cast<int>(t / 60);
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%04.1f", minutes / 60, minutes % 60,
                  t - minutes * 60);
    return text;
}

[[noreturn]] void encodeFailure(std::string_view what, int rc) {
    fail(ExitCode::Encode, format("{}失敗：{}", what, av::errorText(rc)),
         format("{} failed: {}", what, av::errorText(rc)));
}

void checkEncode(int rc, std::string_view what) {
    if (rc < 0) {
        encodeFailure(what, rc);
    }
}

int interruptCallback(void* opaque) {
    return static_cast<const CancelToken*>(opaque)->cancelled() ? 1 : 0;
}

} // namespace

void installLibavLog() {
    av_log_set_callback(libavLog);
}

// ---------------------------------------------------------------- input

struct InputFile {
    std::string path;
    av::InputContext demuxer;
    int videoIndex = -1;
    int audioIndex = -1;
    av::CodecContext video;
    av::CodecContext audio;
    InputInfo info;
    double originSeconds = 0; // the time that becomes 0 in the output
    std::int64_t bytesAtOpen = -1;

    explicit InputFile(const std::string& inputPath) : path(inputPath) {
        AVFormatContext* raw = nullptr;
        // A path is only ever a local file: no protocol prefix ("concat:", "http:") is obeyed,
        // and demuxers that would open further files or URLs may open local files only.
        av::Dictionary options;
        options.set("protocol_whitelist", "file");
        const std::string url = std::string(kFileProtocol) + path;
        if (const int rc = avformat_open_input(&raw, url.c_str(), nullptr, options.get()); rc < 0) {
            const bool missing = rc == AVERROR(ENOENT);
            fail(ExitCode::Input,
                 missing ? format("找不到輸入檔 {}。", path)
                         : format("無法開啟輸入檔 {}：不是可辨識的影片檔（{}）。", path,
                                  av::errorText(rc)),
                 missing ? format("the input {} does not exist.", path)
                         : format("cannot open the input {}: not a recognised video file ({}).",
                                  path, av::errorText(rc)));
        }
        demuxer.reset(raw);
        if (raw->pb != nullptr) {
            bytesAtOpen = avio_size(raw->pb);
        }
        if (const int rc = avformat_find_stream_info(raw, nullptr); rc < 0) {
            fail(ExitCode::Input,
                 format("無法讀取輸入檔 {} 的串流資訊：{}。", path, av::errorText(rc)),
                 format("cannot read the streams of {}: {}.", path, av::errorText(rc)));
        }
        videoIndex = av_find_best_stream(raw, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (videoIndex < 0 ||
            (raw->streams[videoIndex]->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
            fail(ExitCode::Input, format("輸入檔 {} 沒有視訊。", path),
                 format("the input {} has no video.", path));
        }
        video = openDecoder(videoIndex, path, true);
        audioIndex = av_find_best_stream(raw, AVMEDIA_TYPE_AUDIO, -1, videoIndex, nullptr, 0);
        if (audioIndex >= 0) {
            audio = openDecoder(audioIndex, path, false);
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
            info.durationSeconds = vs->duration * seconds(vs->time_base);
        }
        if (audio) {
            info.hasAudio = true;
            info.sampleRate = audio->sample_rate;
            info.channels = audio->ch_layout.nb_channels;
        }
        if (vs->start_time != AV_NOPTS_VALUE) {
            originSeconds = vs->start_time * seconds(vs->time_base);
        }
    }

    av::CodecContext openDecoder(int index, const std::string& path, bool required) {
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
};

// ---------------------------------------------------------------- reader: demux, decode, filter

namespace {

struct WorkItem {
    av::Frame picture;                 // a picture to encode, or
    std::vector<std::int16_t> samples; // one whole audio frame, interleaved
};

// Demuxes, decodes, crops/scales, converts the frame rate and resamples; runs on its own
// thread and hands whole pictures and whole audio frames to the encoder.
class Reader {
public:
    Reader(InputFile& input, const Plan& plan, bool ignoreErrors, int audioFrameSamples,
           BoundedQueue<WorkItem>& queue, const CancelToken& cancel)
        : input_(input), plan_(plan), ignoreErrors_(ignoreErrors),
          audioFrameSamples_(audioFrameSamples), queue_(queue), cancel_(cancel),
          packet_(av::makePacket()), frame_(av::makeFrame()) {
        const double source = seconds(input.info.frameRate);
        sourceFrameSeconds_ = source > 0 ? 1.0 / source : 1.0 / seconds(plan.frameRate);
    }

    int errors() const { return errors_; }

    void run() {
        while (true) {
            checkCancel();
            const int rc = av_read_frame(input_.demuxer.get(), packet_.get());
            if (rc == AVERROR_EOF) {
                checkNotTruncated();
                break;
            }
            if (rc < 0) {
                if (cancel_.cancelled()) {
                    checkCancel();
                }
                inputError(format("讀取失敗：{}", av::errorText(rc)),
                           format("read failed: {}", av::errorText(rc)));
                break; // with -e: the rest of the file is lost
            }
            const int index = packet_->stream_index;
            if (index == input_.videoIndex || (plan_.audio && index == input_.audioIndex)) {
                const bool isVideo = index == input_.videoIndex;
                if (packet_->flags & AV_PKT_FLAG_CORRUPT) {
                    noteTime(packet_.get());
                    inputError(isVideo ? "視訊封包損壞" : "音訊封包損壞",
                               isVideo ? "damaged video packet" : "damaged audio packet");
                } else if (isVideo) {
                    noteTime(packet_.get());
                    decodeVideo(packet_.get());
                } else {
                    decodeAudio(packet_.get());
                }
                skippedPacketCut_ = false;
            } else {
                skippedPacketCut_ = (packet_->flags & AV_PKT_FLAG_CORRUPT) != 0;
            }
            av_packet_unref(packet_.get());
        }
        decodeVideo(nullptr);
        if (plan_.audio) {
            decodeAudio(nullptr);
        }
        finishVideo();
        if (plan_.audio) {
            finishAudio();
        }
    }

private:
    void checkCancel() const {
        if (cancel_.cancelled()) {
            fail(ExitCode::Cancelled, "已取消。", "cancelled.");
        }
    }

    // A file cut short while we read it ends like a complete one: only its size tells. One cut
    // before the run may end in a packet of a stream we skip (audio with -n), unseen otherwise.
    void checkNotTruncated() {
        AVIOContext* pb = input_.demuxer->pb;
        if (pb != nullptr && input_.bytesAtOpen > 0 && avio_size(pb) < input_.bytesAtOpen) {
            inputError("讀取時檔案被截短", "the file was cut short while being read");
        } else if (skippedPacketCut_) {
            inputError("檔案在結尾被截斷", "the file is cut off at its end");
        }
    }

    // A timestamp that leaps far past both the expected time and the input's length is damage,
    // not a pause: trusted, it would fill hours of output with one picture or with silence.
    bool implausibleLeap(double t, double expected) const {
        const double length = input_.info.durationSeconds;
        if (length <= 0) {
            return t > expected + kMaxGapWithoutLength;
        }
        return t > expected + kMaxTimestampJump && t > length + kMaxTimestampJump;
    }

    void noteTime(const AVPacket* packet) {
        const AVStream* stream = input_.demuxer->streams[packet->stream_index];
        const std::int64_t ts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        if (ts != AV_NOPTS_VALUE) {
            lastTime_ = ts * seconds(stream->time_base) - input_.originSeconds;
        }
    }

    void inputError(std::string_view chinese, std::string_view english) {
        if (!ignoreErrors_) {
            fail(ExitCode::Input,
                 format("輸入檔 {} 在 {} 附近有錯誤（{}）：加上 -e 可略過錯誤繼續轉換。",
                        input_.path, timeText(lastTime_), chinese),
                 format("the input {} has an error near {} ({}); add -e to skip errors.",
                        input_.path, timeText(lastTime_), english));
        }
        ++errors_;
    }

    void push(WorkItem item) {
        if (!queue_.push(std::move(item))) {
            checkCancel();
            fail(ExitCode::Cancelled, "已取消。", "cancelled.");
        }
    }

    // ---- video

    void decodeVideo(const AVPacket* packet) {
        AVCodecContext* decoder = input_.video.get();
        int rc = avcodec_send_packet(decoder, packet);
        if (rc < 0 && rc != AVERROR_EOF && rc != AVERROR(EAGAIN)) {
            inputError(format("視訊解碼錯誤：{}", av::errorText(rc)),
                       format("video decoding error: {}", av::errorText(rc)));
        }
        while (true) {
            rc = avcodec_receive_frame(decoder, frame_.get());
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) {
                return;
            }
            if (rc < 0) {
                inputError(format("視訊解碼錯誤：{}", av::errorText(rc)),
                           format("video decoding error: {}", av::errorText(rc)));
                return;
            }
            if (frame_->decode_error_flags != 0 || (frame_->flags & AV_FRAME_FLAG_CORRUPT)) {
                inputError("畫面損壞", "damaged picture");
                av_frame_unref(frame_.get()); // the previous picture stands in for it
                continue;
            }
            acceptPicture();
        }
    }

    // Frame-rate conversion: each output slot k (time k / rate) shows the latest picture that
    // starts no later than the slot's middle, so pictures repeat or drop and time is kept.
    void acceptPicture() {
        const AVStream* stream = input_.demuxer->streams[input_.videoIndex];
        double t = lastPictureTime_ + sourceFrameSeconds_;
        if (frame_->best_effort_timestamp != AV_NOPTS_VALUE) {
            t = frame_->best_effort_timestamp * seconds(stream->time_base) - input_.originSeconds;
        } else if (!current_) {
            t = 0;
        }
        const double expected = current_ ? lastPictureTime_ + sourceFrameSeconds_ : 0;
        if (implausibleLeap(t, expected)) {
            inputError("視訊時間戳記損壞", "damaged video timestamp");
            t = expected;
        }
        if (frame_->pkt_duration > 0) {
            currentDuration_ = frame_->pkt_duration * seconds(stream->time_base);
        } else {
            currentDuration_ = sourceFrameSeconds_;
        }
        if (implausibleLeap(t + currentDuration_, t + sourceFrameSeconds_)) {
            currentDuration_ = sourceFrameSeconds_;
        }
        const std::int64_t slot = std::llround(t * seconds(plan_.frameRate));
        if (current_) {
            emitCurrentUntil(slot);
        }
        current_ = av::makeFrame();
        av_frame_move_ref(current_.get(), frame_.get());
        converted_.reset();
        lastPictureTime_ = t;
    }

    void emitCurrentUntil(std::int64_t slot) {
        while (nextSlot_ < slot) {
            checkCancel();
            if (!converted_) {
                converted_ = convert(current_.get());
            }
            av::Frame copy(av_frame_clone(converted_.get()));
            if (!copy) {
                throw std::bad_alloc();
            }
            push(WorkItem{std::move(copy), {}});
            ++nextSlot_;
        }
    }

    void finishVideo() {
        if (!current_) {
            fail(ExitCode::Input, format("輸入檔 {} 沒有可解碼的畫面。", input_.path),
                 format("the input {} has no decodable picture.", input_.path));
        }
        const double end = lastPictureTime_ + currentDuration_;
        emitCurrentUntil(
            std::max<std::int64_t>(nextSlot_ + 1, std::llround(end * seconds(plan_.frameRate))));
        pictureEndSeconds_ = nextSlot_ / seconds(plan_.frameRate);
    }

    av::Frame convert(const AVFrame* source) {
        av::Frame cropped(av_frame_clone(source));
        if (!cropped) {
            throw std::bad_alloc();
        }
        Rect crop = plan_.crop;
        if (source->width != input_.info.width || source->height != input_.info.height) {
            crop = {0, 0, source->width & ~1, source->height & ~1}; // size changed mid-stream
        }
        cropped->crop_left = crop.x;
        cropped->crop_top = crop.y;
        cropped->crop_right = source->width - crop.x - crop.width;
        cropped->crop_bottom = source->height - crop.y - crop.height;
        av_frame_apply_cropping(cropped.get(), AV_FRAME_CROP_UNALIGNED);
        const bool direct = cropped->format == AV_PIX_FMT_YUV420P &&
                            plan_.picture == Rect{0, 0, plan_.width, plan_.height} &&
                            cropped->width == plan_.width && cropped->height == plan_.height;
        if (direct) {
            return cropped;
        }
        av::Frame scaled = av::makeFrame();
        scaled->format = AV_PIX_FMT_YUV420P;
        scaled->width = plan_.width;
        scaled->height = plan_.height;
        if (const int rc = av_frame_get_buffer(scaled.get(), 0); rc < 0) {
            throw std::bad_alloc();
        }
        const Rect& area = plan_.picture;
        if (area != Rect{0, 0, plan_.width, plan_.height}) {
            for (int plane = 0; plane < 3; ++plane) {
                const int rows = plane == 0 ? plan_.height : plan_.height / 2;
                std::memset(scaled->data[plane], plane == 0 ? kBlackLuma : kBlackChroma,
                            static_cast<std::size_t>(scaled->linesize[plane]) * rows);
            }
        }
        sws_.reset(sws_getCachedContext(sws_.release(), cropped->width, cropped->height,
                                        static_cast<AVPixelFormat>(cropped->format), area.width,
                                        area.height, AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr,
                                        nullptr, nullptr));
        if (!sws_) {
            fail(ExitCode::Encode,
                 format("無法轉換畫面格式 {}。",
                        av_get_pix_fmt_name(static_cast<AVPixelFormat>(cropped->format))),
                 format("cannot convert the picture format {}.",
                        av_get_pix_fmt_name(static_cast<AVPixelFormat>(cropped->format))));
        }
        std::uint8_t* target[4] = {scaled->data[0] + area.y * scaled->linesize[0] + area.x,
                                   scaled->data[1] + area.y / 2 * scaled->linesize[1] + area.x / 2,
                                   scaled->data[2] + area.y / 2 * scaled->linesize[2] + area.x / 2,
                                   nullptr};
        sws_scale(sws_.get(), cropped->data, cropped->linesize, 0, cropped->height, target,
                  scaled->linesize);
        return scaled;
    }

    // ---- audio

    void decodeAudio(const AVPacket* packet) {
        AVCodecContext* decoder = input_.audio.get();
        int rc = avcodec_send_packet(decoder, packet);
        if (rc < 0 && rc != AVERROR_EOF && rc != AVERROR(EAGAIN)) {
            inputError(format("音訊解碼錯誤：{}", av::errorText(rc)),
                       format("audio decoding error: {}", av::errorText(rc)));
        }
        while (true) {
            rc = avcodec_receive_frame(decoder, frame_.get());
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) {
                return;
            }
            if (rc < 0) {
                inputError(format("音訊解碼錯誤：{}", av::errorText(rc)),
                           format("audio decoding error: {}", av::errorText(rc)));
                return;
            }
            if (frame_->decode_error_flags != 0 || (frame_->flags & AV_FRAME_FLAG_CORRUPT)) {
                inputError("音訊損壞", "damaged audio");
                av_frame_unref(frame_.get()); // the gap becomes silence
                continue;
            }
            acceptSamples();
            av_frame_unref(frame_.get());
        }
    }

    void ensureResampler(AVFrame* frame) {
        const bool same = swr_ && swrFormat_ == frame->format && swrRate_ == frame->sample_rate &&
                          av_channel_layout_compare(&swrLayout_, &frame->ch_layout) == 0;
        if (same) {
            return;
        }
        if (swr_) {
            flushResampler(); // keep what the old one still holds
        }
        AVChannelLayout out{};
        av_channel_layout_default(&out, plan_.audioConfig.channels);
        SwrContext* raw = nullptr;
        int rc = swr_alloc_set_opts2(&raw, &out, AV_SAMPLE_FMT_S16, plan_.audioConfig.sampleRate,
                                     &frame->ch_layout, static_cast<AVSampleFormat>(frame->format),
                                     frame->sample_rate, 0, nullptr);
        swr_.reset(raw);
        if (rc >= 0) {
            rc = swr_init(raw);
        }
        if (rc < 0) {
            fail(ExitCode::Encode, format("無法建立音訊重新取樣：{}", av::errorText(rc)),
                 format("cannot set up audio resampling: {}", av::errorText(rc)));
        }
        swrFormat_ = frame->format;
        swrRate_ = frame->sample_rate;
        av_channel_layout_uninit(&swrLayout_);
        av_channel_layout_copy(&swrLayout_, &frame->ch_layout);
    }

    void acceptSamples() {
        ensureResampler(frame_.get());
        const int rate = plan_.audioConfig.sampleRate;
        const AVStream* stream = input_.demuxer->streams[input_.audioIndex];
        if (frame_->best_effort_timestamp != AV_NOPTS_VALUE) {
            const double t =
                frame_->best_effort_timestamp * seconds(stream->time_base) - input_.originSeconds;
            const double queued =
                static_cast<double>(samplesOut_ + swr_get_delay(swr_.get(), rate)) / rate;
            double gap = t - queued;
            if (implausibleLeap(t, queued)) {
                inputError("音訊時間戳記損壞", "damaged audio timestamp");
                gap = 0;
            }
            if (gap > kAudioGapTolerance) {
                appendSilence(static_cast<std::int64_t>(gap * rate)); // audio lost or late
            } else if (gap < -kAudioGapTolerance) {
                skipSamples_ += static_cast<std::int64_t>(-gap * rate); // audio before video
            }
        }
        const int capacity = swr_get_out_samples(swr_.get(), frame_->nb_samples);
        convertBuffer_.resize(static_cast<std::size_t>(capacity) * plan_.audioConfig.channels);
        auto* out = reinterpret_cast<std::uint8_t*>(convertBuffer_.data());
        const int produced = swr_convert(swr_.get(), &out, capacity,
                                         const_cast<const std::uint8_t**>(frame_->extended_data),
                                         frame_->nb_samples);
        if (produced < 0) {
            encodeFailure("音訊重新取樣", produced);
        }
        appendConverted(produced);
    }

    void flushResampler() {
        const int capacity = swr_get_out_samples(swr_.get(), 0);
        if (capacity <= 0) {
            return;
        }
        convertBuffer_.resize(static_cast<std::size_t>(capacity) * plan_.audioConfig.channels);
        auto* out = reinterpret_cast<std::uint8_t*>(convertBuffer_.data());
        const int produced = swr_convert(swr_.get(), &out, capacity, nullptr, 0);
        if (produced > 0) {
            appendConverted(produced);
        }
    }

    void appendConverted(int samples) {
        const int channels = plan_.audioConfig.channels;
        int start = 0;
        if (skipSamples_ > 0) {
            start = static_cast<int>(std::min<std::int64_t>(skipSamples_, samples));
            skipSamples_ -= start;
        }
        pending_.insert(pending_.end(), convertBuffer_.begin() + start * channels,
                        convertBuffer_.begin() + samples * channels);
        samplesOut_ += samples - start;
        pushWholeFrames();
    }

    void appendSilence(std::int64_t samples) {
        pending_.insert(pending_.end(),
                        static_cast<std::size_t>(samples) * plan_.audioConfig.channels, 0);
        samplesOut_ += samples;
        pushWholeFrames();
    }

    void pushWholeFrames() {
        const std::size_t frameValues =
            static_cast<std::size_t>(audioFrameSamples_) * plan_.audioConfig.channels;
        std::size_t taken = 0;
        while (pending_.size() - taken >= frameValues) {
            std::vector<std::int16_t> samples(pending_.begin() + static_cast<std::ptrdiff_t>(taken),
                                              pending_.begin() +
                                                  static_cast<std::ptrdiff_t>(taken + frameValues));
            push(WorkItem{nullptr, std::move(samples)});
            taken += frameValues;
        }
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(taken));
    }

    void finishAudio() {
        if (swr_) {
            flushResampler();
        }
        // Audio ends with the pictures: silence where it is short, cut where it is long.
        const int rate = plan_.audioConfig.sampleRate;
        const auto wanted = static_cast<std::int64_t>(pictureEndSeconds_ * rate);
        if (samplesOut_ < wanted) {
            appendSilence(wanted - samplesOut_);
        }
        const std::size_t frameValues =
            static_cast<std::size_t>(audioFrameSamples_) * plan_.audioConfig.channels;
        if (!pending_.empty() && samplesOut_ <= wanted + audioFrameSamples_) {
            pending_.resize(frameValues, 0);
            pushWholeFrames();
        }
    }

    InputFile& input_;
    const Plan& plan_;
    bool ignoreErrors_;
    int audioFrameSamples_;
    BoundedQueue<WorkItem>& queue_;
    const CancelToken& cancel_;
    av::Packet packet_;
    av::Frame frame_;
    int errors_ = 0;
    bool skippedPacketCut_ = false; // the last packet read, of a stream we skip, is damaged
    double lastTime_ = 0;
    // video
    double sourceFrameSeconds_ = 0;
    av::Frame current_;
    av::Frame converted_;
    double currentDuration_ = 0;
    double lastPictureTime_ = 0;
    std::int64_t nextSlot_ = 0;
    double pictureEndSeconds_ = 0;
    av::Sws sws_;
    // audio
    av::Swr swr_;
    int swrFormat_ = -1;
    int swrRate_ = 0;
    AVChannelLayout swrLayout_{};
    std::vector<std::int16_t> convertBuffer_;
    std::vector<std::int16_t> pending_;
    std::int64_t samplesOut_ = 0;
    std::int64_t skipSamples_ = 0;

public:
    ~Reader() { av_channel_layout_uninit(&swrLayout_); }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
};

// ---------------------------------------------------------------- writer: encode and mux

class Writer {
public:
    Writer(const Plan& plan, const std::string& path, AudioEncoder* audio,
           const CancelToken& cancel)
        : plan_(plan), audio_(audio), packet_(av::makePacket()) {
        AVFormatContext* raw = nullptr;
        int rc = avformat_alloc_output_context2(&raw, nullptr, plan.muxer.c_str(), path.c_str());
        if (rc < 0) {
            encodeFailure("建立輸出格式", rc);
        }
        output_.reset(raw);
        output_->interrupt_callback = {interruptCallback, const_cast<CancelToken*>(&cancel)};
        if (plan.packetSize > 0) {
            output_->packet_size = static_cast<unsigned>(plan.packetSize);
        }
        openVideo();
        if (audio_ != nullptr) {
            openAudio();
        }
        const std::string url = std::string(kFileProtocol) + path;
        rc = avio_open2(&output_->pb, url.c_str(), AVIO_FLAG_WRITE, &output_->interrupt_callback,
                        nullptr);
        if (rc < 0) {
            writeFailure(rc);
        }
        av::Dictionary options;
        if (plan.muxRate > 0) {
            options.set("muxrate", std::to_string(plan.muxRate));
        }
        if (plan.output != OutputKind::VideoOnly) {
            options.set("preload", std::to_string(preloadMicros()));
        }
        if (plan.output == OutputKind::System) {
            // The muxer holds back packets due later than max_delay; with a preload beyond it
            // the first picture arrives late, so it must exceed the preload.
            output_->max_delay = preloadMicros() + kMaxDelayMarginMicros;
        }
        rc = avformat_write_header(output_.get(), options.get());
        if (rc < 0) {
            writeFailure(rc);
        }
    }

    void writePicture(av::Frame picture) {
        picture->pts = videoFrames_++;
        picture->pict_type = AV_PICTURE_TYPE_NONE;
        checkEncode(avcodec_send_frame(video_.get(), picture.get()), "視訊編碼");
        drainVideo();
    }

    void writeAudio(const std::vector<std::int16_t>& samples) {
        writeAudioPacket(audio_->encodeFrame(samples.data()));
    }

    void writeAudioPacket(const std::vector<std::uint8_t>& coded) {
        const std::int64_t pts = audioSamples_;
        audioSamples_ += audio_->frameSamples();
        if (coded.empty()) {
            return;
        }
        checkEncode(av_new_packet(packet_.get(), static_cast<int>(coded.size())), "音訊封包");
        std::memcpy(packet_->data, coded.data(), coded.size());
        packet_->pts = packet_->dts = pts;
        packet_->duration = audio_->frameSamples();
        packet_->stream_index = audioStream_->index;
        av_packet_rescale_ts(packet_.get(), AVRational{1, plan_.audioConfig.sampleRate},
                             audioStream_->time_base);
        mux();
    }

    void finish() {
        checkEncode(avcodec_send_frame(video_.get(), nullptr), "視訊編碼");
        drainVideo();
        if (audio_ != nullptr) {
            for (const auto& coded : audio_->flush()) {
                writeAudioPacket(coded);
            }
        }
        if (const int rc = av_write_trailer(output_.get()); rc < 0) {
            writeFailure(rc);
        }
        if (output_->pb->error < 0) {
            writeFailure(output_->pb->error);
        }
        if (const int rc = avio_closep(&output_->pb); rc < 0) {
            writeFailure(rc);
        }
    }

    std::int64_t frames() const { return videoFrames_; }

private:
    int preloadMicros() const {
        // Packets must arrive before their decoding time: start the clock early enough for the
        // encoder's initial buffer fullness.
        int micros = plan_.preloadMicros;
        if (plan_.output == OutputKind::System && video_->rc_max_rate > 0) {
            const double delay =
                static_cast<double>(video_->rc_initial_buffer_occupancy) / video_->rc_max_rate +
                kPreloadMarginSeconds;
            micros = std::max(micros, static_cast<int>(delay * 1e6));
        }
        return micros;
    }

    void openVideo() {
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG1VIDEO);
        if (codec == nullptr) {
            fail(ExitCode::Encode, "這個 FFmpeg 沒有 MPEG-1 視訊編碼器。",
                 "this FFmpeg has no MPEG-1 video encoder.");
        }
        video_.reset(avcodec_alloc_context3(codec));
        AVCodecContext* c = video_.get();
        c->width = plan_.width;
        c->height = plan_.height;
        c->pix_fmt = AV_PIX_FMT_YUV420P;
        c->framerate = plan_.frameRate;
        c->time_base = av_inv_q(plan_.frameRate);
        c->sample_aspect_ratio = plan_.sampleAspect;
        c->bit_rate = plan_.videoBitrate;
        c->rc_max_rate = plan_.videoMaxRate;
        c->rc_min_rate = plan_.videoMinRate;
        c->rc_buffer_size = plan_.vbvBufferBits;
        // A picture may take at most this share of the buffer's fullness: libavcodec's own 1/3
        // lets hard content (noise at low rates) run the buffer dry at the coarsest quantiser.
        c->rc_max_available_vbv_use = kMaxVbvUseShare;
        c->gop_size = plan_.gopSize;
        c->max_b_frames = plan_.bFrames;
        c->thread_count = kEncoderThreads;
        c->thread_type = FF_THREAD_SLICE;
        const EncoderParameters& p = plan_.parameters;
        if (p.qmin) {
            c->qmin = *p.qmin;
        }
        if (p.qmax) {
            c->qmax = *p.qmax;
        }
        if (p.meRange) {
            c->me_range = *p.meRange;
        }
        if (p.closedGop.value_or(false)) {
            c->flags |= AV_CODEC_FLAG_CLOSED_GOP;
        }
        c->intra_matrix = copyMatrix(p.intraMatrix);
        c->inter_matrix = copyMatrix(p.interMatrix);
        av::Dictionary options;
        for (const auto& [key, value] : motionLevels().at(plan_.motionLevel).settings) {
            options.set(std::string(key), std::string(value));
        }
        checkEncode(avcodec_open2(c, codec, options.get()), "開啟 MPEG-1 視訊編碼器");
        if (av_dict_count(*options.get()) != 0) {
            fail(ExitCode::Encode, "MPEG-1 視訊編碼器不認得某個移動搜尋設定。",
                 "the MPEG-1 video encoder rejected a motion search setting.");
        }
        videoStream_ = avformat_new_stream(output_.get(), nullptr);
        if (videoStream_ == nullptr) {
            throw std::bad_alloc();
        }
        checkEncode(avcodec_parameters_from_context(videoStream_->codecpar, c), "視訊串流");
        videoStream_->time_base = c->time_base;
        videoStream_->avg_frame_rate = plan_.frameRate;
        // The muxer sizes its video buffer from the encoder's VBV (CPB properties).
        for (int i = 0; i < c->nb_coded_side_data; ++i) {
            const AVPacketSideData& side = c->coded_side_data[i];
            auto* data = static_cast<std::uint8_t*>(av_memdup(side.data, side.size));
            if (data == nullptr ||
                av_stream_add_side_data(videoStream_, side.type, data, side.size) < 0) {
                av_free(data);
                throw std::bad_alloc();
            }
        }
    }

    static std::uint16_t* copyMatrix(const std::optional<QuantMatrix>& matrix) {
        if (!matrix) {
            return nullptr;
        }
        auto* copy = static_cast<std::uint16_t*>(av_malloc(sizeof(QuantMatrix)));
        if (copy == nullptr) {
            throw std::bad_alloc();
        }
        std::memcpy(copy, matrix->data(), sizeof(QuantMatrix));
        return copy;
    }

    void openAudio() {
        audioStream_ = avformat_new_stream(output_.get(), nullptr);
        if (audioStream_ == nullptr) {
            throw std::bad_alloc();
        }
        AVCodecParameters* par = audioStream_->codecpar;
        par->codec_type = AVMEDIA_TYPE_AUDIO;
        par->codec_id = audio_->codecId();
        par->sample_rate = plan_.audioConfig.sampleRate;
        av_channel_layout_default(&par->ch_layout, plan_.audioConfig.channels);
        par->bit_rate = static_cast<std::int64_t>(plan_.audioConfig.bitrateKbits) * 1000;
        par->frame_size = audio_->frameSamples();
        audioStream_->time_base = AVRational{1, plan_.audioConfig.sampleRate};
    }

    void drainVideo() {
        while (true) {
            const int rc = avcodec_receive_packet(video_.get(), packet_.get());
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) {
                return;
            }
            checkEncode(rc, "視訊編碼");
            packet_->stream_index = videoStream_->index;
            av_packet_rescale_ts(packet_.get(), video_->time_base, videoStream_->time_base);
            mux();
        }
    }

    void mux() {
        const int rc = av_interleaved_write_frame(output_.get(), packet_.get());
        av_packet_unref(packet_.get());
        if (rc < 0) {
            writeFailure(rc);
        }
    }

    [[noreturn]] void writeFailure(int rc) {
        if (rc == AVERROR_EXIT) {
            fail(ExitCode::Cancelled, "已取消。", "cancelled.");
        }
        const int error = AVUNERROR(rc);
        const bool system = rc < 0 && error > 0 && error < 4096;
        const std::string reason = system ? writeErrorChinese(error) : av::errorText(rc);
        fail(ExitCode::Output, format("無法寫入輸出檔：{}。", reason),
             format("cannot write the output: {}.", av::errorText(rc)));
    }

    const Plan& plan_;
    AudioEncoder* audio_;
    av::OutputContext output_;
    av::CodecContext video_;
    AVStream* videoStream_ = nullptr;
    AVStream* audioStream_ = nullptr;
    av::Packet packet_;
    std::int64_t videoFrames_ = 0;
    std::int64_t audioSamples_ = 0;
};

} // namespace

// ---------------------------------------------------------------- conversion

Conversion::Conversion(const Options& options) : options_(options) {
    EncoderParameters parameters;
    if (options.parameterFile) {
        parameters = readParameterFile(*options.parameterFile);
    }
    input_ = std::make_unique<InputFile>(options.inputPath);
    plan_ = makePlan(options, parameters, input_->info);
    outputPath_ = resolveOutputPath(options.inputPath, options.outputPath);
    checkOutputIsNotInput(options.inputPath, outputPath_);
}

Conversion::~Conversion() = default;

Summary Conversion::run(bool replaceExisting, const ProgressCallback& progress,
                        const CancelToken& cancel) {
    const auto started = std::chrono::steady_clock::now();
    const int underflowsBefore = gUnderflows.load();
    if (!replaceExisting && outputExists(outputPath_)) {
        fail(ExitCode::Output,
             format("輸出檔 {} 已存在：未取代（可加上 --overwrite）。", outputPath_),
             format("the output {} exists; not replaced (add --overwrite).", outputPath_));
    }
    TemporaryOutput temporary(outputPath_);
    std::unique_ptr<AudioEncoder> audio;
    if (plan_.audio) {
        audio = makeAudioEncoder(plan_.audioConfig);
    }
    Writer writer(plan_, temporary.path(), audio.get(), cancel);

    BoundedQueue<WorkItem> queue(kQueueCapacity);
    Reader reader(*input_, plan_, options_.ignoreErrors, audio ? audio->frameSamples() : 0, queue,
                  cancel);
    std::exception_ptr readerError;
    std::thread readerThread([&] {
        try {
            reader.run();
        } catch (...) {
            readerError = std::current_exception();
        }
        queue.close();
    });
    // Whatever leaves this scope, the reader is stopped and joined first.
    struct Joiner {
        BoundedQueue<WorkItem>& queue;
        std::thread& thread;
        ~Joiner() {
            queue.abort();
            if (thread.joinable()) {
                thread.join();
            }
        }
    } joiner{queue, readerThread};

    auto lastReport = started;
    auto report = [&](bool force) {
        const auto now = std::chrono::steady_clock::now();
        if (progress && (force || now - lastReport >= kProgressInterval)) {
            lastReport = now;
            progress({writer.frames(), plan_.estimatedFrames,
                      std::chrono::duration<double>(now - started).count()});
        }
    };
    while (auto item = queue.pop()) {
        if (cancel.cancelled()) {
            fail(ExitCode::Cancelled, "已取消。", "cancelled.");
        }
        if (item->picture) {
            writer.writePicture(std::move(item->picture));
            report(false);
        } else {
            writer.writeAudio(item->samples);
        }
    }
    readerThread.join();
    if (readerError) {
        std::rethrow_exception(readerError);
    }
    if (cancel.cancelled()) {
        fail(ExitCode::Cancelled, "已取消。", "cancelled.");
    }
    writer.finish();
    report(true);
    temporary.commit(replaceExisting);

    Summary summary;
    summary.outputPath = outputPath_;
    summary.frames = writer.frames();
    summary.seconds = summary.frames / seconds(plan_.frameRate);
    struct stat st {};
    if (stat(outputPath_.c_str(), &st) == 0) {
        summary.bytes = st.st_size;
    }
    summary.averageKbits = summary.seconds > 0 ? summary.bytes * 8.0 / summary.seconds / 1000 : 0;
    summary.inputErrors = reader.errors();
    summary.muxUnderflows = gUnderflows.load() - underflowsBefore;
    return summary;
}

} // namespace velmora::encoder
