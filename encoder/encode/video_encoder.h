#pragma once

#include "encoder/encode/b_picture_floor.h"
#include "encoder/encode/clean_starts.h"
#include "encoder/encode/coding_order.h"
#include "encoder/encode/intra_guard.h"
#include "encoder/encode/quantiser_floor.h"
#include "encoder/encode/tuning_policy.h"
#include "encoder/libav/owners.h"
#include "encoder/setup/plan.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace velmora::encoder {

// libavcodec's MPEG-1 video encoder, set up from the plan.
class VideoEncoder {
public:
    using PacketSink = std::function<void(AVPacket* packet)>; // in the encoder's time base

    explicit VideoEncoder(const Plan& plan);

    // Encodes one picture, or flushes with nullptr, and hands every packet ready to `write`.
    void encode(av::Frame picture, const PacketSink& write);

    const AVCodecContext& context() const { return *context_; }
    std::int64_t pictures() const { return pictures_; }

private:
    // The Video CD tuning's mechanisms, where the quantiser floor follows the content.
    struct Tuning {
        QuantiserFloor floor;
        IntraScaleGuard intraGuard{};
        BPictureFloor bFloor{};
        CodingOrder order{};
        std::optional<QuantMatrix> intraMatrix;
        std::optional<QuantMatrix> interMatrix;
        av::Frame previous{}; // the picture sent before
        // The first picture with new detail, until a reference picture from it on is coded.
        std::optional<std::int64_t> newDetailFrom{};
    };

    TuningAnswer askTuning() const;
    void lookAt(const AVFrame& picture);
    void learnFrom(const AVPacket& packet);
    void applyTuning();

    av::CodecContext context_;
    av::Packet packet_;
    CleanStarts cleanStarts_;
    std::optional<Tuning> tuning_;
    std::int64_t pictures_ = 0;
};

} // namespace velmora::encoder
