#pragma once

#include "encoder/cancel_token.h"

extern "C" {
#include <libavformat/avio.h>
}

namespace velmora::encoder::av {

// libavformat asks this inside its blocking reads and writes, so a cancelled run stops there too.
inline AVIOInterruptCB interruptOn(const CancelToken& cancel) {
    return {
        [](void* opaque) { return static_cast<const CancelToken*>(opaque)->cancelled() ? 1 : 0; },
        const_cast<CancelToken*>(&cancel)};
}

} // namespace velmora::encoder::av
