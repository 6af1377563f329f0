#pragma once

namespace velmora::encoder {

// Routes libav's log to us: nothing reaches the terminal, buffer underflows are counted.
void installLibavLog();
// Buffer underflows the muxer reported since the process started.
int libavUnderflows();
// Pictures the video encoder could not keep inside its VBV buffer, since the process started.
int encoderUnderflows();

} // namespace velmora::encoder
