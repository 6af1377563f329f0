#pragma once

#include "encoder/libav/owners.h"
#include "encoder/message.h"

#include <functional>
#include <string>

namespace velmora::encoder {

// Reads every packet of one stream of the input, in file order, for the subtitle stages, which
// need a track whole before the first picture. The stream is given with each packet; throws
// EncoderError(Usage) naming the track (`trackNumber` among the subtitle tracks, `codec`) when
// the input cannot be read.
void readTrackPackets(const std::string& inputPath, int streamIndex, int trackNumber,
                      const std::string& codec,
                      const std::function<void(const AVStream&, const AVPacket&)>& packet);

// The refusal for a subtitle track of the input that cannot be used, with libav's reason.
[[noreturn]] void refuseTrack(const std::string& inputPath, int trackNumber,
                              const std::string& codec, const Message& reason);

} // namespace velmora::encoder
