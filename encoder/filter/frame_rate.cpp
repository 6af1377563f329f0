#include "encoder/filter/frame_rate.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

namespace velmora::encoder {

FrameRateSlots::FrameRateSlots(AVRational sourceRate, AVRational outputRate,
                               PictureConversion& conversion, TimestampDamage damage, Sink sink)
    : outputRate_(av_q2d(outputRate)), conversion_(conversion), damage_(std::move(damage)),
      sink_(std::move(sink)) {
    const double source = av_q2d(sourceRate);
    sourceFrameSeconds_ = source > 0 ? 1.0 / source : 1.0 / outputRate_;
}

void FrameRateSlots::accept(AVFrame* picture, std::optional<double> time, double duration) {
    double t = lastPictureTime_ + sourceFrameSeconds_;
    if (time) {
        t = *time;
    } else if (!current_) {
        t = 0;
    }
    const double expected = current_ ? lastPictureTime_ + sourceFrameSeconds_ : 0;
    if (damage_.implausibleLeap(t, expected)) {
        damage_.report({"視訊時間戳記損壞", "damaged video timestamp"});
        t = expected;
    }
    currentDuration_ = duration > 0 ? duration : sourceFrameSeconds_;
    if (damage_.implausibleLeap(t + currentDuration_, t + sourceFrameSeconds_)) {
        currentDuration_ = sourceFrameSeconds_;
    }
    const std::int64_t slot = std::llround(t * outputRate_);
    if (current_) {
        showCurrentUntil(slot);
    }
    current_ = av::makeFrame();
    av_frame_move_ref(current_.get(), picture);
    converted_.reset();
    lastPictureTime_ = t;
}

double FrameRateSlots::finish() {
    const double end = lastPictureTime_ + currentDuration_;
    showCurrentUntil(std::max<std::int64_t>(nextSlot_ + 1, std::llround(end * outputRate_)));
    return static_cast<double>(nextSlot_) / outputRate_;
}

void FrameRateSlots::showCurrentUntil(std::int64_t slot) {
    while (nextSlot_ < slot) {
        if (!converted_) {
            converted_ = conversion_.convert(current_.get());
        }
        av::Frame copy(av_frame_clone(converted_.get()));
        if (!copy) {
            throw std::bad_alloc();
        }
        sink_(std::move(copy));
        ++nextSlot_;
    }
}

} // namespace velmora::encoder
