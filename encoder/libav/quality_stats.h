#pragma once

#include <cstddef>

// The layout of libavcodec's AV_PKT_DATA_QUALITY_STATS side data on a coded picture: quality
// (4 bytes), picture type, error count, 2 reserved, then 8 bytes for each error.
namespace velmora::encoder::av {

inline constexpr std::size_t kStatsType = 4;
inline constexpr std::size_t kStatsErrorCount = 5;
inline constexpr std::size_t kStatsFirstError = 8;
inline constexpr std::size_t kStatsWithAnError = kStatsFirstError + 8;

} // namespace velmora::encoder::av
