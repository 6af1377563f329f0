#pragma once

#include "encoder/encode/clean_starts.h"
#include "encoder/encode/intra_guard.h"
#include "encoder/encode/quantiser_floor.h"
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
    void watchForClipping(const AVFrame& picture);
    void followQuantiser(const AVPacket& packet);
    void applyFloor();

    av::CodecContext context_;
    av::Packet packet_;
    std::optional<QuantiserFloor> floor_;
    IntraScaleGuard intraGuard_;
    CleanStarts cleanStarts_;
    std::optional<QuantMatrix> intraMatrix_;
    std::optional<QuantMatrix> interMatrix_;
    av::Frame previous_; // the picture sent before, while the floor is watched
    // The first picture showing detail that scale 1 would clip: the floor stays libavcodec's
    // until a reference picture from it on is coded.
    std::optional<std::int64_t> newDetailFrom_;
    std::int64_t pictures_ = 0;
};

} // namespace velmora::encoder
