#include "encoder/setup/subtitle_request.h"

#include "encoder/setup/exact_integer.h"

namespace velmora::encoder {

SubtitleRequest parseSubtitleRequest(std::string_view value, bool noneAllowed) {
    if (noneAllowed && value == "none") {
        return {SubtitleRequest::Kind::None, 0, {}};
    }
    // A number that is no valid track still names a track: the refusal then says so, instead of
    // looking for a file called "0".
    if (const auto track = parseExactInteger(value)) {
        return {SubtitleRequest::Kind::Track, *track, {}};
    }
    return {SubtitleRequest::Kind::File, 0, std::string(value)};
}

} // namespace velmora::encoder
