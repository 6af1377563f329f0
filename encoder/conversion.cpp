#include "encoder/conversion.h"

#include "encoder/demux/damage_policy.h"
#include "encoder/demux/input_file.h"
#include "encoder/demux/packet_loop.h"
#include "encoder/encode/audio_encoder.h"
#include "encoder/encode/video_encoder.h"
#include "encoder/errors.h"
#include "encoder/filter/audio_frames.h"
#include "encoder/filter/frame_rate.h"
#include "encoder/filter/picture_conversion.h"
#include "encoder/filter/subtitles.h"
#include "encoder/filter/timestamp_damage.h"
#include "encoder/libav/log.h"
#include "encoder/mux/muxer.h"
#include "encoder/mux/output_claim.h"
#include "encoder/mux/output_file.h"
#include "encoder/read_ahead.h"
#include "encoder/text_format.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <sys/stat.h>
#include <vector>

namespace velmora::encoder {
namespace {

constexpr std::size_t kQueueCapacity = 8;
constexpr auto kProgressInterval = std::chrono::milliseconds(200);

// What the reading side hands the writing side: one picture to encode, or one whole audio
// frame, interleaved.
struct WorkItem {
    av::Frame picture;
    std::vector<std::int16_t> samples;
};
using Push = std::function<bool(WorkItem)>;

// The reading thread's side of a run, in the order a picture travels: the packet loop demuxes
// and decodes it, the frame-rate slots place it in the output's time and have picture conversion
// crop, scale and letterbox it, and it joins the queue. Whole audio frames join the same queue
// between the pictures.
class ReadingSide {
public:
    ReadingSide(InputFile& input, const Plan& plan, bool ignoreErrors, int audioFrameSamples,
                SubtitleBurner* subtitles, const CancelToken& cancel, const Push& push)
        : input_(input), cancel_(cancel), push_(push), subtitles_(subtitles),
          damage_(input.path, ignoreErrors, input.info.durationSeconds),
          pictures_(plan, input.info.width, input.info.height),
          slots_(input.info.frameRate, plan.frameRate, pictures_, TimestampDamage::of(damage_),
                 [this](av::Frame picture) { queuePicture(std::move(picture)); }),
          outputRate_(av_q2d(plan.frameRate)), silent_(plan.audio && !input.info.hasAudio) {
        if (plan.audio) {
            audio_.emplace(plan.audioConfig, audioFrameSamples, TimestampDamage::of(damage_),
                           [this](std::vector<std::int16_t> frame) {
                               queue(WorkItem{nullptr, std::move(frame)});
                           });
        }
    }

    // Reads the input to its end; notes in `summary` the damage it let pass under -e.
    void read(Summary& summary) {
        DecodedFrameSinks decoded;
        decoded.picture = [this](AVFrame* picture, std::optional<double> time, double duration) {
            slots_.accept(picture, time, duration);
        };
        if (audio_ && !silent_) {
            decoded.audio = [this](AVFrame* samples, std::optional<double> time) {
                audio_->accept(samples, time);
            };
        }
        PacketLoop(input_, damage_, cancel_).run(decoded);
        const double pictureEnd = slots_.finish();
        if (audio_) {
            audio_->finish(pictureEnd);
        }
        summary.inputErrors = damage_.count();
        summary.firstInputErrors = damage_.firstSkipped();
    }

private:
    // One converted picture for each output slot.
    void queuePicture(av::Frame picture) {
        if (subtitles_ != nullptr) {
            picture = subtitles_->burn(std::move(picture),
                                       static_cast<double>(picturesQueued_) / outputRate_);
        }
        queue(WorkItem{std::move(picture), {}});
        ++picturesQueued_;
        // An output that needs audio from an input without it gets silence alongside the
        // pictures, so the two stay interleaved.
        if (silent_) {
            audio_->silenceUntil(static_cast<double>(picturesQueued_) / outputRate_);
        }
    }

    void queue(WorkItem item) {
        if (cancel_.cancelled() || !push_(std::move(item))) {
            failCancelled();
        }
    }

    InputFile& input_;
    const CancelToken& cancel_;
    const Push& push_;
    SubtitleBurner* subtitles_;
    DamagePolicy damage_;
    PictureConversion pictures_;
    FrameRateSlots slots_;
    std::optional<AudioFrames> audio_;
    double outputRate_;
    bool silent_;
    std::int64_t picturesQueued_ = 0;
};

// How many pictures the run will write, for progress: from the input's length when it is known,
// else from the share of the file read so far; never fewer than are written already.
std::int64_t expectedPictures(const InputFile& input, const Plan& plan, std::int64_t written) {
    std::int64_t expected = plan.estimatedFrames;
    const std::int64_t read = input.bytesRead.load();
    if (expected <= 0 && input.bytesAtOpen > 0 && read > 0) {
        expected = static_cast<std::int64_t>(static_cast<double>(written) * input.bytesAtOpen /
                                             static_cast<double>(read));
    }
    return expected > 0 ? std::max(expected, written) : 0;
}

// What a run with late pictures should change next time: the rate, or the buffer when the
// user fixed it; a Video CD fixes both, so only better prediction is left.
std::optional<Message> lateWarning(const Options& options, const Summary& summary) {
    const int late = std::max(summary.encoderUnderflows, summary.muxUnderflows);
    if (late == 0) {
        return std::nullopt;
    }
    // Without a mux only the encoder's own buffer model can be overrun.
    const Message what =
        options.videoOnly ? Message{format("{} 張畫面超出 VBV 緩衝區", late),
                                    format("{} pictures overran the VBV buffer", late)}
                          : Message{format("{} 張畫面或封包晚於解碼時間", late),
                                    format("{} pictures or packets late (buffer underflow)", late)};
    Message advice;
    if (options.videoCd) {
        advice = {
            format("Video CD 的速率固定，請用較高的 -m（目前 {}）", options.motionLevel),
            format("a Video CD's rate is fixed: use a higher -m (now {})", options.motionLevel)};
    } else {
        advice = {format("請提高 -s（{}，目前 {}）",
                         options.videoOnly ? "視訊位元率" : "系統串流位元率", options.systemKbits),
                  format("raise -s ({}, now {})",
                         options.videoOnly ? "the video rate" : "the stream rate",
                         options.systemKbits)};
        if (options.vbvUnits != 0) {
            advice.chinese +=
                format("，或用 -y 0 依畫面大小選擇緩衝區（目前 -y {}）", options.vbvUnits);
            advice.english += format(", or let -y 0 size the buffer for the picture (now -y {})",
                                     options.vbvUnits);
        }
    }
    return Message{"警告：" + what.chinese + "：" + advice.chinese + "。",
                   "warning: " + what.english + "; " + advice.english + "."};
}

} // namespace

Conversion::Conversion(const Options& options) : options_(options) {
    EncoderParameters parameters;
    if (options.parameterFile) {
        parameters = readParameterFile(*options.parameterFile);
    }
    input_ = std::make_unique<InputFile>(options.inputPath);
    plan_ = makePlan(options, parameters, input_->info);
    // A refused output is told before any subtitle text or track is read.
    outputPath_ = resolveOutputPath(options.inputPath, options.outputPath);
    checkOutputIsNotInput(options.inputPath, outputPath_);
    outputClaim_ = claimOutput(outputPath_);
    // The command line's choice of subtitles wins over the parameter file's.
    const bool asked = options.subtitles.kind != SubtitleRequest::Kind::Automatic;
    SubtitleChoice subtitles =
        chooseSubtitles(asked || !parameters.subtitles ? options.subtitles : *parameters.subtitles,
                        options.inputPath, input_->info.subtitleTracks);
    plan_.subtitles = subtitles.source;
    if (plan_.subtitles.kind != SubtitleSource::Kind::None) {
        subtitles_ =
            std::make_unique<SubtitleBurner>(plan_, options.inputPath, input_->originSeconds,
                                             input_->info.width, input_->info.height);
        plan_.notes.push_back(describeSubtitles(plan_.subtitles, subtitles_->charset()));
    }
    plan_.notes.insert(plan_.notes.end(), subtitles.notes.begin(), subtitles.notes.end());
}

Conversion::~Conversion() = default;

Summary Conversion::run(bool replaceExisting, const ProgressCallback& progress,
                        const CancelToken& cancel) {
    // Declared before the temporary file, so the claim outlives its rename or removal.
    const std::optional<ProcessClaim> claim = std::move(outputClaim_);
    outputClaim_.reset();
    if (claim && claim->guards()) {
        removeLeftTemporaries(outputPath_);
    }
    const auto started = std::chrono::steady_clock::now();
    const int underflowsBefore = libavUnderflows();
    const int encoderUnderflowsBefore = encoderUnderflows();
    if (!replaceExisting && outputExists(outputPath_)) {
        fail(ExitCode::Output, outputNotReplacedMessage(outputPath_));
    }
    // The writing side opens first: an output that cannot be written costs no reading.
    TemporaryOutput temporary(outputPath_);
    std::unique_ptr<AudioEncoder> audio;
    if (plan_.audio) {
        audio = makeAudioEncoder(plan_.audioConfig);
    }
    VideoEncoder video(plan_);
    Muxer muxer(plan_, temporary.path(), video.context(), audio.get(), cancel);

    Summary summary;
    ReadAhead<WorkItem> reading(kQueueCapacity, [&](const Push& push) {
        ReadingSide(*input_, plan_, options_.ignoreErrors, audio ? audio->frameSamples() : 0,
                    subtitles_.get(), cancel, push)
            .read(summary);
    });
    auto lastReport = started;
    auto report = [&](bool finished) {
        const auto now = std::chrono::steady_clock::now();
        if (progress && (finished || now - lastReport >= kProgressInterval)) {
            lastReport = now;
            const std::int64_t frames = video.pictures();
            progress({frames, finished ? frames : expectedPictures(*input_, plan_, frames),
                      std::chrono::duration<double>(now - started).count()});
        }
    };
    // From the queue to the encoders and on to the muxer.
    const auto writeVideo = [&](AVPacket* packet) { muxer.writeVideo(packet); };
    while (auto item = reading.next()) {
        if (cancel.cancelled()) {
            failCancelled();
        }
        if (item->picture) {
            video.encode(std::move(item->picture), writeVideo);
            report(false);
        } else {
            muxer.writeAudio(audio->encodeFrame(item->samples.data()));
        }
    }
    reading.finish();
    if (cancel.cancelled()) {
        failCancelled();
    }
    video.encode(nullptr, writeVideo);
    if (audio) {
        for (const auto& coded : audio->flush()) {
            muxer.writeAudio(coded);
        }
    }
    muxer.finish();
    report(true);
    temporary.commit(replaceExisting);

    summary.outputPath = outputPath_;
    summary.frames = video.pictures();
    summary.seconds = static_cast<double>(summary.frames) / av_q2d(plan_.frameRate);
    struct stat st {};
    if (stat(outputPath_.c_str(), &st) == 0) {
        summary.bytes = st.st_size;
    }
    summary.averageKbits = summary.seconds > 0 ? summary.bytes * 8.0 / summary.seconds / 1000 : 0;
    summary.muxUnderflows = libavUnderflows() - underflowsBefore;
    summary.encoderUnderflows = encoderUnderflows() - encoderUnderflowsBefore;
    if (auto warning = lateWarning(options_, summary)) {
        summary.warnings.push_back(std::move(*warning));
    }
    return summary;
}

} // namespace velmora::encoder
