#include "encoder/mux/output_context.h"

#include "encoder/libav/errors.h"
#include "encoder/libav/interrupt.h"

#include <algorithm>

namespace velmora::encoder {

av::OutputContext createOutput(const std::string& muxer, const std::string& path, int packetSize,
                               const CancelToken& cancel, const Message& step) {
    AVFormatContext* raw = nullptr;
    const int rc = avformat_alloc_output_context2(&raw, nullptr, muxer.c_str(), path.c_str());
    if (rc < 0) {
        av::failEncoding(step, rc);
    }
    av::OutputContext output(raw);
    output->interrupt_callback = av::interruptOn(cancel);
    if (packetSize > 0) {
        output->packet_size = static_cast<unsigned>(packetSize);
    }
    return output;
}

int openOutput(AVFormatContext& output, const std::string& path, av::Dictionary& options) {
    const int rc = avio_open2(&output.pb, av::fileUrl(path).c_str(), AVIO_FLAG_WRITE,
                              &output.interrupt_callback, nullptr);
    return rc < 0 ? rc : std::min(avformat_write_header(&output, options.get()), 0);
}

int closeOutput(AVFormatContext& output) {
    if (const int rc = av_write_trailer(&output); rc < 0) {
        return rc;
    }
    if (output.pb->error < 0) {
        return output.pb->error;
    }
    return avio_closep(&output.pb);
}

} // namespace velmora::encoder
