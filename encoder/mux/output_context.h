#pragma once

#include "encoder/cancel_token.h"
#include "encoder/libav/owners.h"
#include "encoder/message.h"

#include <string>

namespace velmora::encoder {

// An MPEG file written through a libav muxer, in three steps around the streams the caller
// adds: create, open (file and header), close (trailer). Open and close return the libav code
// of a failure, or 0, so each caller names the file its own way.
av::OutputContext createOutput(const std::string& muxer, const std::string& path, int packetSize,
                               const CancelToken& cancel, const Message& step);
int openOutput(AVFormatContext& output, const std::string& path, av::Dictionary& options);
int closeOutput(AVFormatContext& output);

} // namespace velmora::encoder
