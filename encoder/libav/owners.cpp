#include "encoder/libav/owners.h"

#include <new>

namespace velmora::encoder::av {

Frame makeFrame() {
    Frame frame(av_frame_alloc());
    if (!frame) {
        throw std::bad_alloc();
    }
    return frame;
}

Packet makePacket() {
    Packet packet(av_packet_alloc());
    if (!packet) {
        throw std::bad_alloc();
    }
    return packet;
}

std::string fileUrl(const std::string& path) {
    return "file:" + path;
}

} // namespace velmora::encoder::av
