#include "tests/layer1/libavcodec_decoder.h"

#include "encoder/libav/drain.h"
#include "encoder/libav/owners.h"

#include <algorithm>
#include <stdexcept>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

namespace velmora::layer1::test {
namespace {

void appendFrame(const AVFrame& frame, Decoded& out) {
    const int channels = frame.ch_layout.nb_channels;
    out.channels = channels;
    out.sampleRate = frame.sample_rate;
    const auto format = static_cast<AVSampleFormat>(frame.format);
    for (int i = 0; i < frame.nb_samples; ++i) {
        for (int ch = 0; ch < channels; ++ch) {
            float v = 0.0f;
            switch (format) {
            case AV_SAMPLE_FMT_S16P:
                v = reinterpret_cast<const std::int16_t*>(frame.extended_data[ch])[i] / 32768.0f;
                break;
            case AV_SAMPLE_FMT_FLTP:
                v = reinterpret_cast<const float*>(frame.extended_data[ch])[i];
                break;
            case AV_SAMPLE_FMT_S16:
                v = reinterpret_cast<const std::int16_t*>(frame.data[0])[i * channels + ch] /
                    32768.0f;
                break;
            case AV_SAMPLE_FMT_FLT:
                v = reinterpret_cast<const float*>(frame.data[0])[i * channels + ch];
                break;
            default:
                throw std::runtime_error("unexpected sample format from the decoder");
            }
            out.samples.push_back(v);
        }
    }
    ++out.frames;
}

} // namespace

Decoded decodeWithLibavcodec(const std::vector<std::uint8_t>& stream, const char* decoderName,
                             bool checkCrc) {
    Decoded out;
    const AVCodec* codec = decoderName != nullptr ? avcodec_find_decoder_by_name(decoderName)
                                                  : avcodec_find_decoder(AV_CODEC_ID_MP1);
    if (codec == nullptr) {
        throw std::runtime_error("no such MPEG audio decoder in libavcodec");
    }
    velmora::encoder::av::CodecContext context(avcodec_alloc_context3(codec));
    context->err_recognition = (checkCrc ? AV_EF_CRCCHECK : 0) | AV_EF_BITSTREAM | AV_EF_EXPLODE;
    if (avcodec_open2(context.get(), codec, nullptr) < 0) {
        throw std::runtime_error("cannot open the MPEG audio decoder");
    }
    velmora::encoder::av::Parser parser(av_parser_init(codec->id));
    velmora::encoder::av::Packet packet(av_packet_alloc());
    velmora::encoder::av::Frame frame(av_frame_alloc());

    const auto drain = [&] {
        const int r = velmora::encoder::av::drain(context.get(), frame.get(), [&](AVFrame* f) {
            if (f->decode_error_flags != 0) {
                ++out.errors;
            }
            appendFrame(*f, out);
        });
        if (r < 0) {
            ++out.errors;
        }
    };
    const auto send = [&](const std::uint8_t* data, int size) {
        if (av_new_packet(packet.get(), size) < 0) {
            throw std::runtime_error("out of memory");
        }
        std::copy(data, data + size, packet->data);
        if (avcodec_send_packet(context.get(), packet.get()) < 0) {
            ++out.errors;
        }
        av_packet_unref(packet.get());
        drain();
    };

    // The parser wants padding after the data it reads.
    std::vector<std::uint8_t> padded(stream);
    padded.resize(stream.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    const std::uint8_t* data = padded.data();
    int left = static_cast<int>(stream.size());
    for (;;) {
        std::uint8_t* parsed = nullptr;
        int parsedSize = 0;
        const int used = av_parser_parse2(parser.get(), context.get(), &parsed, &parsedSize, data,
                                          left, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
        data += used;
        left -= used;
        if (parsedSize > 0) {
            send(parsed, parsedSize);
        }
        if (left == 0 && parsedSize == 0) {
            break;
        }
    }
    avcodec_send_packet(context.get(), nullptr);
    drain();
    return out;
}

} // namespace velmora::layer1::test
