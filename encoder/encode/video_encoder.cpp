#include "encoder/encode/video_encoder.h"

#include "encoder/encode/new_detail.h"
#include "encoder/encode/tuning_policy.h"
#include "encoder/errors.h"
#include "encoder/libav/drain.h"
#include "encoder/libav/errors.h"
#include "encoder/libav/quality_stats.h"

extern "C" {
#include <libavutil/avutil.h>
#include <libavutil/intreadwrite.h>
#include <libavutil/opt.h>
}

#include <cstring>
#include <new>
#include <string>

namespace velmora::encoder {
namespace {

constexpr const char* kSceneChangeNever = "1000000000";

std::uint16_t* copyMatrix(const std::optional<QuantMatrix>& matrix) {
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

} // namespace

VideoEncoder::VideoEncoder(const Plan& plan)
    : packet_(av::makePacket()), cleanStarts_(plan.cleanStartPictures, plan.gopSize, plan.bFrames) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG1VIDEO);
    if (codec == nullptr) {
        fail(ExitCode::Encode, "這個 FFmpeg 沒有 MPEG-1 視訊編碼器。",
             "this FFmpeg has no MPEG-1 video encoder.");
    }
    context_.reset(avcodec_alloc_context3(codec));
    if (!context_) {
        throw std::bad_alloc();
    }
    AVCodecContext* c = context_.get();
    c->width = plan.width;
    c->height = plan.height;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->framerate = plan.frameRate;
    c->time_base = av_inv_q(plan.frameRate);
    c->sample_aspect_ratio = plan.sampleAspect;
    c->bit_rate = plan.videoBitrate;
    c->rc_max_rate = plan.videoMaxRate;
    c->rc_min_rate = plan.videoMinRate;
    c->rc_buffer_size = plan.vbvBufferBits;
    c->rc_max_available_vbv_use = plan.maxVbvUse;
    c->gop_size = plan.gopSize;
    c->max_b_frames = plan.bFrames;
    if (plan.bQuantFactor > 0) {
        c->b_quant_factor = plan.bQuantFactor;
    }
    c->thread_count = plan.encoderThreads;
    c->thread_type = FF_THREAD_SLICE;
    const EncoderParameters& p = plan.parameters;
    av::Dictionary options;
    if (p.qmin) {
        // The rate control clips its multiplier to the private lmin (scale 2 by default), not to
        // qmin: without it a qmin of 1 would never be coded.
        c->qmin = *p.qmin;
        options.set("lmin", std::to_string(*p.qmin * FF_QP2LAMBDA));
    }
    if (plan.quantiserFloorFollowsContent) {
        c->qmin = 1; // the floor itself is the private lmin, set as it moves
        options.set("lmin", std::to_string(tuningFor({}, c->i_quant_factor).leastLambda));
        c->flags |= AV_CODEC_FLAG_PSNR; // each picture's error, for the intra guard
    }
    if (p.qmax) {
        c->qmax = *p.qmax;
    }
    if (p.meRange) {
        c->me_range = *p.meRange;
    }
    c->intra_matrix = copyMatrix(p.intraMatrix);
    c->inter_matrix = copyMatrix(p.interMatrix);
    for (const auto& [key, value] : motionLevels(plan.output).at(plan.motionLevel).settings) {
        options.set(std::string(key), std::string(value));
    }
    if (p.closedGop.value_or(false)) {
        c->flags |= AV_CODEC_FLAG_CLOSED_GOP;
        // libavcodec refuses closed GOPs with B-pictures while a scene change may start a GOP
        // early; the GOP length is the user's then.
        options.set("sc_threshold", kSceneChangeNever);
    }
    av::checkEncoding(avcodec_open2(c, codec, options.get()),
                      {"開啟 MPEG-1 視訊編碼器", "opening the MPEG-1 video encoder"});
    if (av_dict_count(*options.get()) != 0) {
        fail(ExitCode::Encode, "MPEG-1 視訊編碼器不認得某個移動搜尋設定。",
             "the MPEG-1 video encoder rejected a motion search setting.");
    }
    if (plan.quantiserFloorFollowsContent) {
        // Half the multiplier only pays where trellis quantisation keeps what it saves:
        // docs/video-cd-encoding.md, "Quantiser floor".
        tuning_.emplace(Tuning{
            .floor =
                QuantiserFloor(static_cast<double>(plan.videoBitrate) / 8 / av_q2d(plan.frameRate),
                               c->trellis != 0 ? FloorStep::HalfLambda : FloorStep::Finest),
            .intraMatrix = p.intraMatrix,
            .interMatrix = p.interMatrix});
    }
}

void VideoEncoder::encode(av::Frame picture, const PacketSink& write) {
    if (picture && tuning_) {
        lookAt(*picture);
    }
    if (tuning_) {
        // The intra guard reads the error of reference pictures only.
        if (picture && tuning_->order.bPictureNext()) {
            context_->flags &= ~AV_CODEC_FLAG_PSNR;
        } else {
            context_->flags |= AV_CODEC_FLAG_PSNR;
        }
    }
    if (picture) {
        picture->pict_type = cleanStarts_.typeFor(pictures_);
        picture->pts = pictures_++;
        if (tuning_) {
            tuning_->order.sent(picture->pts);
        }
    }
    const Message step{"視訊編碼", "video encoding"};
    av::checkEncoding(avcodec_send_frame(context_.get(), picture.get()), step);
    av::checkEncoding(av::drain(context_.get(), packet_.get(),
                                [&](AVPacket* packet) {
                                    if ((packet->flags & AV_PKT_FLAG_KEY) != 0) {
                                        cleanStarts_.intraCoded(packet->pts);
                                    }
                                    if (tuning_) {
                                        tuning_->order.coded(packet->pts);
                                        learnFrom(*packet);
                                    }
                                    write(packet);
                                }),
                      step);
}

TuningAnswer VideoEncoder::askTuning() const {
    const TuningFacts facts{tuning_->floor.step(), tuning_->intraGuard.holding(),
                            tuning_->newDetailFrom.has_value(),
                            tuning_->bFloor.leastLambda(tuning_->order.bPictureNext())};
    return tuningFor(facts, context_->i_quant_factor);
}

// A source picture before it is sent, through the detectors the tuning asks for. Luma only, as
// the intra guard measures: no colour edge in the lab's clips came near the limit.
void VideoEncoder::lookAt(const AVFrame& picture) {
    const auto luma = [](const AVFrame& frame) {
        return PlaneView{frame.data[0], frame.linesize[0], frame.width, frame.height};
    };
    const TuningAnswer answer = askTuning();
    Tuning& t = *tuning_;
    if (answer.checkNewDetail && t.previous &&
        hasUnpredictableDetail(luma(*t.previous), luma(picture), t.interMatrix)) {
        t.newDetailFrom = pictures_;
    }
    if (const std::optional<double> matters = t.intraGuard.clippingThatMatters(pictures_);
        answer.checkIntraClipping && matters) {
        t.intraGuard.sent(intraClippingError(luma(picture), t.intraMatrix, *matters));
    }
    applyTuning();
    t.previous.reset(av_frame_clone(&picture));
    if (!t.previous) {
        throw std::bad_alloc();
    }
}

// A coded picture, as the rate control's statistics tell it, for each mechanism.
void VideoEncoder::learnFrom(const AVPacket& packet) {
    std::size_t size = 0;
    const std::uint8_t* stats = av_packet_get_side_data(&packet, AV_PKT_DATA_QUALITY_STATS, &size);
    if (stats == nullptr) {
        return;
    }
    Tuning& t = *tuning_;
    const auto lambda = static_cast<int>(AV_RL32(stats));
    const double quantiser = static_cast<double>(lambda) / FF_QP2LAMBDA;
    const char type = av_get_picture_type_char(static_cast<AVPictureType>(stats[av::kStatsType]));
    t.bFloor.coded(type, lambda);
    t.floor.picture(type, quantiser, packet.size, trailingStuffing(packet.data, packet.size));
    if (size >= av::kStatsWithAnError && stats[av::kStatsErrorCount] > 0) {
        const double pixels = static_cast<double>(context_->width) * context_->height;
        const auto error = static_cast<double>(AV_RL64(stats + av::kStatsFirstError));
        t.intraGuard.picture(type, quantiser, error / pixels);
    }
    if (t.newDetailFrom && codesNewDetail(*t.newDetailFrom, packet.pts, type)) {
        t.newDetailFrom.reset();
    }
    applyTuning();
}

// The rate control reads its private lmin and the I-picture offset afresh for every picture, so
// setting an unchanged answer again changes nothing.
void VideoEncoder::applyTuning() {
    const TuningAnswer answer = askTuning();
    av_opt_set_int(context_->priv_data, "lmin", answer.leastLambda, 0);
    context_->i_quant_offset = answer.intraOffset;
}

} // namespace velmora::encoder
