#pragma once

#include "encoder/cancel_token.h"
#include "encoder/disc/disc_image.h"

#include <string>
#include <vector>

namespace velmora::encoder {

// The disc-image step in a terminal: the updating progress line, then the discs, each image
// and vcdimager's warnings, in each language on its own line. Throws EncoderError.
void makeDiscInTerminal(const disc::DiscRequest& request,
                        const disc::ConfirmReplaceFiles& confirmReplace, const CancelToken& cancel);

} // namespace velmora::encoder
