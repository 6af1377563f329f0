// Prints the Layer I encoder's speed in multiples of real time on one core, beside libavcodec's
// mp2 encoder at the same bitrate on the same signal, and the SNR of both after decoding.
//
// Usage: velmora_layer1_bench [seconds] [kbit/s ...]

#include "encoder/layer1/layer1_encoder.h"
#include "encoder/libav/drain.h"
#include "encoder/libav/owners.h"
#include "tests/layer1/libavcodec_decoder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
}

namespace {

using velmora::layer1::Allocation;
using velmora::layer1::ChannelMode;
using velmora::layer1::Encoder;

constexpr int kRate = 44100;
constexpr int kChannels = 2;
constexpr int kRuns = 3;
constexpr int kMaxLag = 3000;

using velmora::encoder::av::CodecContext;
using velmora::encoder::av::Frame;
using velmora::encoder::av::Packet;

void check(int result, const char* what) {
    if (result < 0) {
        throw std::runtime_error(what);
    }
}

// Music-like stereo: plucked chords of harmonic notes, a bass line and a hi-hat.
std::vector<std::int16_t> makeMusic(int seconds) {
    constexpr std::array<std::array<double, 3>, 4> kChords = {{{261.63, 329.63, 392.00},
                                                               {220.00, 261.63, 329.63},
                                                               {174.61, 220.00, 261.63},
                                                               {196.00, 246.94, 293.66}}};
    const std::size_t n = static_cast<std::size_t>(seconds) * kRate;
    std::vector<std::int16_t> out(n * kChannels);
    std::uint64_t noise = 88172645463325252ULL;
    double previous = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const int beat = static_cast<int>(t / 0.25);
        const double since = t - beat * 0.25;
        const auto& chord = kChords[beat % kChords.size()];
        const double decay = std::exp(-since * 6.0) * std::min(1.0, since / 0.005);
        double left = 0.0;
        double right = 0.0;
        for (std::size_t note = 0; note < chord.size(); ++note) {
            double tone = 0.0;
            for (int h = 1; h <= 8; ++h) {
                tone += std::sin(2.0 * std::numbers::pi * chord[note] * h * t) / h;
            }
            const double pan = 0.25 + 0.25 * static_cast<double>(note);
            left += decay * tone * (1.0 - pan);
            right += decay * tone * pan;
        }
        noise ^= noise << 13;
        noise ^= noise >> 7;
        noise ^= noise << 17;
        const double white = static_cast<double>(noise >> 11) / 9007199254740992.0 * 2.0 - 1.0;
        const double hat = 0.15 * (white - previous) * std::exp(-std::fmod(t, 0.125) * 60.0);
        previous = white;
        const double bass =
            0.6 * std::sin(std::numbers::pi * chord[0] * t) * std::exp(-since * 3.0);
        out[2 * i] = static_cast<std::int16_t>(std::lround(5000.0 * (left + bass + hat)));
        out[2 * i + 1] = static_cast<std::int16_t>(std::lround(5000.0 * (right + bass + hat)));
    }
    return out;
}

std::vector<std::uint8_t> encodeLayer1(const std::vector<std::int16_t>& pcm, int kbps,
                                       Allocation allocation) {
    Encoder encoder({kRate, kChannels, ChannelMode::Stereo, kbps}, allocation);
    std::vector<std::uint8_t> stream;
    std::vector<std::uint8_t> frame(encoder.maxFrameBytes());
    const std::size_t step = static_cast<std::size_t>(Encoder::kFrameSamples) * kChannels;
    stream.reserve(pcm.size() / step * frame.size() + 4 * frame.size());
    for (std::size_t i = 0; i + step <= pcm.size(); i += step) {
        const std::size_t size = encoder.encodeFrame(pcm.data() + i, frame);
        stream.insert(stream.end(), frame.begin(), frame.begin() + static_cast<long>(size));
    }
    for (const auto& tail : encoder.flush()) {
        stream.insert(stream.end(), tail.begin(), tail.end());
    }
    return stream;
}

std::vector<std::uint8_t> encodeMp2(const std::vector<std::int16_t>& pcm, int kbps) {
    const AVCodec* codec = avcodec_find_encoder_by_name("mp2");
    if (codec == nullptr) {
        throw std::runtime_error("no mp2 encoder");
    }
    CodecContext context(avcodec_alloc_context3(codec));
    context->sample_rate = kRate;
    context->sample_fmt = AV_SAMPLE_FMT_S16;
    context->bit_rate = kbps * 1000;
    av_channel_layout_default(&context->ch_layout, kChannels);
    check(avcodec_open2(context.get(), codec, nullptr), "cannot open mp2");
    Frame frame(av_frame_alloc());
    Packet packet(av_packet_alloc());
    frame->nb_samples = context->frame_size;
    frame->format = context->sample_fmt;
    check(av_channel_layout_copy(&frame->ch_layout, &context->ch_layout), "layout");
    check(av_frame_get_buffer(frame.get(), 0), "frame buffer");
    std::vector<std::uint8_t> stream;
    const auto drain = [&] {
        check(velmora::encoder::av::drain(context.get(), packet.get(),
                                          [&](const AVPacket* coded) {
                                              stream.insert(stream.end(), coded->data,
                                                            coded->data + coded->size);
                                          }),
              "receive packet");
    };
    const std::size_t step = static_cast<std::size_t>(context->frame_size) * kChannels;
    for (std::size_t i = 0; i + step <= pcm.size(); i += step) {
        check(av_frame_make_writable(frame.get()), "writable");
        std::copy(pcm.begin() + static_cast<long>(i), pcm.begin() + static_cast<long>(i + step),
                  reinterpret_cast<std::int16_t*>(frame->data[0]));
        check(avcodec_send_frame(context.get(), frame.get()), "send frame");
        drain();
    }
    check(avcodec_send_frame(context.get(), nullptr), "flush");
    drain();
    return stream;
}

// Decodes to interleaved floats through the tests' libavcodec decoder for the codec.
std::vector<float> decode(const std::vector<std::uint8_t>& stream, AVCodecID id) {
    const AVCodec* codec = avcodec_find_decoder(id);
    if (codec == nullptr) {
        throw std::runtime_error("no decoder");
    }
    return velmora::layer1::test::decodeWithLibavcodec(stream, codec->name, false).samples;
}

double snrAtLag(const std::vector<std::int16_t>& input, const std::vector<float>& decoded, int lag,
                std::size_t stride) {
    const std::size_t n = input.size() / kChannels;
    double signal = 0.0;
    double noise = 0.0;
    for (std::size_t i = 0; i < n; i += stride) {
        for (int ch = 0; ch < kChannels; ++ch) {
            const double x = input[i * kChannels + ch] / 32768.0;
            const std::size_t j = (i + static_cast<std::size_t>(lag)) * kChannels + ch;
            const double y = j < decoded.size() ? decoded[j] : 0.0;
            signal += x * x;
            noise += (x - y) * (x - y);
        }
    }
    return 10.0 * std::log10(signal / std::max(noise, 1e-30));
}

// SNR in dB over both channels at the lag that suits the codec's delay: a sparse look at every
// lag finds it, the whole signal measures it.
double snrDb(const std::vector<std::int16_t>& input, const std::vector<float>& decoded) {
    constexpr std::size_t kSparse = 16;
    int bestLag = 0;
    double best = -1e9;
    for (int lag = 0; lag <= kMaxLag; ++lag) {
        const double snr = snrAtLag(input, decoded, lag, kSparse);
        if (snr > best) {
            best = snr;
            bestLag = lag;
        }
    }
    return snrAtLag(input, decoded, bestLag, 1);
}

// CPU time of this thread: the machine may be shared, and one core is what is measured.
double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

template <typename Work>
double bestSeconds(Work&& work) {
    double best = 1e9;
    for (int run = 0; run < kRuns; ++run) {
        const double start = threadSeconds();
        work();
        best = std::min(best, threadSeconds() - start);
    }
    return best;
}

int run(int argc, char** argv) {
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    std::vector<int> bitrates;
    for (int i = 2; i < argc; ++i) {
        bitrates.push_back(std::atoi(argv[i]));
    }
    if (bitrates.empty()) {
        bitrates = {128, 192, 224, 256, 384};
    }
    const auto pcm = makeMusic(seconds);
    std::printf("%d s of 44.1 kHz stereo music-like signal, best of %d runs, thread CPU time\n",
                seconds, kRuns);
    std::printf("%8s | %12s %12s %12s | %8s %8s %8s\n", "kbit/s", "Layer I xRT", "(SNR alloc)",
                "mp2 xRT", "speed", "L1 SNR", "mp2 SNR");
    for (const int kbps : bitrates) {
        std::vector<std::uint8_t> layer1;
        std::vector<std::uint8_t> plain;
        std::vector<std::uint8_t> mp2;
        // Layer II has no 32, 64 (stereo) or 448 kbit/s and the like: then only Layer I runs.
        bool mp2Runs = true;
        try {
            mp2 =
                encodeMp2(std::vector<std::int16_t>(pcm.begin(), pcm.begin() + 2 * 1152 * 4), kbps);
        } catch (const std::runtime_error&) {
            mp2Runs = false;
        }
        // Interleaved so that both see the same machine load.
        double layer1Time = 1e9;
        double plainTime = 1e9;
        double mp2Time = 1e9;
        for (int round = 0; round < 2; ++round) {
            layer1Time = std::min(layer1Time, bestSeconds([&] {
                                      layer1 =
                                          encodeLayer1(pcm, kbps, Allocation::PsychoacousticModel1);
                                  }));
            plainTime = std::min(plainTime, bestSeconds([&] {
                                     plain = encodeLayer1(pcm, kbps, Allocation::SignalToNoise);
                                 }));
            if (mp2Runs) {
                mp2Time = std::min(mp2Time, bestSeconds([&] { mp2 = encodeMp2(pcm, kbps); }));
            }
        }
        const double layer1Snr = snrDb(pcm, decode(layer1, AV_CODEC_ID_MP1));
        if (mp2Runs) {
            const double mp2Snr = snrDb(pcm, decode(mp2, AV_CODEC_ID_MP2));
            std::printf("%8d | %12.0f %12.0f %12.0f | %7.2fx %7.1f %8.1f\n", kbps,
                        seconds / layer1Time, seconds / plainTime, seconds / mp2Time,
                        mp2Time / layer1Time, layer1Snr, mp2Snr);
        } else {
            std::printf("%8d | %12.0f %12.0f %12s | %8s %7.1f %8s\n", kbps, seconds / layer1Time,
                        seconds / plainTime, "-", "-", layer1Snr, "-");
        }
        std::fflush(stdout);
    }
    return 0;
}
} // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "velmora_layer1_bench: %s\n", e.what());
        return 1;
    }
}
