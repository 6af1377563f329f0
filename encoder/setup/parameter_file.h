#pragma once

#include "encoder/setup/subtitle_request.h"
#include "encoder/setup/tv_system.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::encoder {

using QuantMatrix = std::array<std::uint16_t, 64>;
inline constexpr std::uint16_t kIntraDcWeight = 8; // MPEG-1 fixes the first intra matrix entry
// The weight that quantises by the scale alone: MPEG-1's default inter matrix is flat.
inline constexpr std::uint16_t kFlatWeight = 16;

constexpr QuantMatrix flatMatrix(std::uint16_t weight) {
    QuantMatrix matrix{};
    matrix.fill(weight);
    return matrix;
}

// Encoder settings that a parameter file (-p) may set; unset ones keep the mode's defaults.
struct EncoderParameters {
    std::optional<int> gopSize;
    std::optional<int> bFrames;
    std::optional<int> qmin;
    std::optional<int> qmax;
    std::optional<int> meRange;
    std::optional<bool> closedGop;
    std::optional<QuantMatrix> intraMatrix; // natural (row by row) order
    std::optional<QuantMatrix> interMatrix;
    std::optional<SubtitleRequest> subtitles; // the command line's choice wins
    std::optional<TvSystem> tvSystem;         // Video CDs only; the command line's choice wins

    friend bool operator==(const EncoderParameters&, const EncoderParameters&) = default;
};

// Parses the text of a parameter file; `fileName` only appears in messages. Throws
// EncoderError(Usage) naming the file, the line and the reason.
EncoderParameters parseParameterText(std::string_view text, std::string_view fileName);
EncoderParameters readParameterFile(const std::string& path);

} // namespace velmora::encoder
