#include "encoder/encode/clean_starts.h"

namespace velmora::encoder {

AVPictureType CleanStarts::typeFor(std::int64_t picture) {
    if (interval_ <= 0) {
        return AV_PICTURE_TYPE_NONE;
    }
    if (picture > 0 && picture == lastStart_) {
        return AV_PICTURE_TYPE_I; // asked for with the P-picture before it
    }
    const std::int64_t next = picture + 1;
    if (next - lastStart_ < interval_) {
        return AV_PICTURE_TYPE_NONE;
    }
    // libavcodec starts a GOP at the first reference picture where its count of pictures since
    // its last I-picture, plus the B-pictures before that reference picture, reaches the GOP
    // size. A P-picture asked for right before the I-picture has one B-picture fewer before it:
    // the count is due there already where the period plus that one fewer reaches it.
    const bool counterDue = period_ + bFrames_ - 1 >= gopSize_;
    const std::int64_t early = counterDue ? bFrames_ : 0;
    const bool foreseen = period_ > 0 && next + early - lastIntra_ == period_;
    if (!foreseen && next - lastStart_ < interval_ + 3 * gopSize_) {
        return AV_PICTURE_TYPE_NONE;
    }
    // Forced even where foreseen: the I-picture then comes where the GOP would start anyway.
    lastStart_ = next;
    return AV_PICTURE_TYPE_P;
}

void CleanStarts::intraCoded(std::int64_t picture) {
    if (lastIntra_ >= 0 && picture > lastIntra_) {
        // A rhythm is two equal GOPs in a row; a scene cut or a GOP that starts clean breaks it.
        const std::int64_t gap = picture - lastIntra_;
        period_ = gap == lastGap_ ? gap : 0;
        lastGap_ = gap;
    }
    lastIntra_ = picture;
}

} // namespace velmora::encoder
