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
#include "encoder/libav/log.h"
#include "encoder/mux/muxer.h"
#include "encoder/mux/output_claim.h"
#include "encoder/mux/output_file.h"
#include "encoder/read_ahead.h"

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

// The reading side: demux and decode, then frame-rate slots and picture conversion for the
// video, whole audio frames for the audio; returns the damage it let pass under -e.
int readInput(InputFile& input, const Plan& plan, bool ignoreErrors, int audioFrameSamples,
              const CancelToken& cancel, const Push& push) {
    DamagePolicy damage(input.path, ignoreErrors, input.info.durationSeconds);
    auto hand = [&](WorkItem item) {
        if (cancel.cancelled() || !push(std::move(item))) {
            failCancelled();
        }
    };
    PictureConversion pictures(plan, input.info.width, input.info.height);
    FrameRateSlots slots(input.info.frameRate, plan.frameRate, pictures, damage,
                         [&](av::Frame picture) {
                             hand(WorkItem{std::move(picture), {}});
                         });
    std::optional<AudioFrames> audio;
    DecodedFrameSinks sinks;
    sinks.picture = [&](AVFrame* picture, std::optional<double> time, double duration) {
        slots.accept(picture, time, duration);
    };
    if (plan.audio) {
        audio.emplace(plan.audioConfig, audioFrameSamples, damage,
                      [&](std::vector<std::int16_t> frame) {
                          hand(WorkItem{nullptr, std::move(frame)});
                      });
        sinks.audio = [&](AVFrame* samples, std::optional<double> time) {
            audio->accept(samples, time);
        };
    }
    PacketLoop(input, damage, cancel).run(sinks);
    const double pictureEnd = slots.finish();
    if (audio) {
        audio->finish(pictureEnd);
    }
    return damage.count();
}

} // namespace

Conversion::Conversion(const Options& options) : options_(options) {
    EncoderParameters parameters;
    if (options.parameterFile) {
        parameters = readParameterFile(*options.parameterFile);
    }
    input_ = std::make_unique<InputFile>(options.inputPath);
    plan_ = makePlan(options, parameters, input_->info);
    outputPath_ = resolveOutputPath(options.inputPath, options.outputPath);
    checkOutputIsNotInput(options.inputPath, outputPath_);
    outputClaim_ = claimOutput(outputPath_);
}

Conversion::~Conversion() = default;

Summary Conversion::run(bool replaceExisting, const ProgressCallback& progress,
                        const CancelToken& cancel) {
    // Declared before the temporary file, so the claim outlives its rename or removal.
    const std::optional<ProcessClaim> claim = std::move(outputClaim_);
    outputClaim_.reset();
    const auto started = std::chrono::steady_clock::now();
    const int underflowsBefore = libavUnderflows();
    if (!replaceExisting && outputExists(outputPath_)) {
        fail(ExitCode::Output, outputNotReplacedMessage(outputPath_));
    }
    TemporaryOutput temporary(outputPath_);
    std::unique_ptr<AudioEncoder> audio;
    if (plan_.audio) {
        audio = makeAudioEncoder(plan_.audioConfig);
    }
    VideoEncoder video(plan_);
    Muxer muxer(plan_, temporary.path(), video.context(), audio.get(), cancel);
    const auto writeVideo = [&](AVPacket* packet) { muxer.writeVideo(packet); };

    int inputErrors = 0;
    ReadAhead<WorkItem> reading(kQueueCapacity, [&](const Push& push) {
        inputErrors = readInput(*input_, plan_, options_.ignoreErrors,
                                audio ? audio->frameSamples() : 0, cancel, push);
    });
    auto lastReport = started;
    auto report = [&](bool force) {
        const auto now = std::chrono::steady_clock::now();
        if (progress && (force || now - lastReport >= kProgressInterval)) {
            lastReport = now;
            progress({video.pictures(), plan_.estimatedFrames,
                      std::chrono::duration<double>(now - started).count()});
        }
    };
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

    Summary summary;
    summary.outputPath = outputPath_;
    summary.frames = video.pictures();
    summary.seconds = static_cast<double>(summary.frames) / av_q2d(plan_.frameRate);
    struct stat st {};
    if (stat(outputPath_.c_str(), &st) == 0) {
        summary.bytes = st.st_size;
    }
    summary.averageKbits = summary.seconds > 0 ? summary.bytes * 8.0 / summary.seconds / 1000 : 0;
    summary.inputErrors = inputErrors;
    summary.muxUnderflows = libavUnderflows() - underflowsBefore;
    return summary;
}

} // namespace velmora::encoder
