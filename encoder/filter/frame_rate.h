#pragma once

#include "encoder/filter/picture_conversion.h"
#include "encoder/filter/timestamp_damage.h"
#include "encoder/libav/owners.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace velmora::encoder {

// Frame-rate conversion: each output slot k (time k / rate) shows the latest picture that
// starts no later than the slot's middle, so pictures repeat or drop and time is kept.
class FrameRateSlots {
public:
    using Sink = std::function<void(av::Frame picture)>; // one converted picture per slot

    // `sourceRate` 0/1 when unknown: the output rate stands in.
    FrameRateSlots(AVRational sourceRate, AVRational outputRate, PictureConversion& conversion,
                   TimestampDamage damage, Sink sink);

    // Takes the picture's reference; `duration` 0 when unknown.
    void accept(AVFrame* picture, std::optional<double> time, double duration);
    // Shows the last picture for its duration; returns where the pictures end, in seconds.
    double finish();

private:
    void showCurrentUntil(std::int64_t slot);

    double outputRate_;
    double sourceFrameSeconds_;
    PictureConversion& conversion_;
    TimestampDamage damage_;
    Sink sink_;
    av::Frame current_;
    av::Frame converted_;
    double currentDuration_ = 0;
    double lastPictureTime_ = 0;
    std::int64_t nextSlot_ = 0;
};

} // namespace velmora::encoder
