/*
 * Tracks pictures sent but not yet coded to foresee B-pictures.
 */
#include "encoder/encode/coding_order.h"

#include <algorithm>

namespace velmora::encoder {

void CodingOrder::sent(std::int64_t picture) {
    waiting_.push_back(picture);
}

void CodingOrder::coded(std::int64_t picture) {
    std::erase(waiting_, picture);
    // B-pictures come out after a later reference, so this must not drop.
    latestCoded_ = std::max(latestCoded_, picture);
}

bool CodingOrder::bPictureNext() const {
    return std::ranges::any_of(waiting_, [this](std::int64_t p) { return p < latestCoded_; });
}

} // namespace velmora::encoder
