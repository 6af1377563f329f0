#include "tests/layer1/support.h"

#include "tests/support/files.h"
#include "tests/support/process.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <numbers>
#include <stdexcept>

namespace velmora::layer1::test {
namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr float kPeak = 0.5f;

// xorshift: the same noise everywhere, unlike the distributions of <random>.
class Noise {
public:
    // Adding 1 keeps seed 0 from giving a zero state, on which the shifts and xors would stay
    // stuck.
    explicit Noise(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ULL + 1) {}
    float next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        // The top 53 bits fit a double exactly. Scaling by 2^-53 gives [0, 1), then [-1, 1): a
        // shifted value of 2^52 comes out as 0.
        return static_cast<float>((state_ >> 11) * (1.0 / 9007199254740992.0) * 2.0 - 1.0);
    }

private:
    std::uint64_t state_;
};

// Two-pole resonator for formants.
class Resonator {
public:
    Resonator(double hz, double bandwidthHz, int rate) {
        // r is the pole radius: a wider band means a smaller r and a faster decay. For 80 Hz at a
        // rate of 48000 it is about 0.9948. A positive bandwidth keeps it below 1, so the ringing
        // dies away.
        const double r = std::exp(-std::numbers::pi * bandwidthHz / rate);
        a1_ = 2.0 * r * std::cos(kTwoPi * hz / rate);
        a2_ = -r * r;
        gain_ = 1.0 - r;
    }
    double step(double x) {
        const double y = gain_ * x + a1_ * y1_ + a2_ * y2_;
        y2_ = y1_;
        y1_ = y;
        return y;
    }

private:
    double a1_, a2_, gain_;
    double y1_ = 0.0, y2_ = 0.0;
};

void tones(std::vector<float>& out, int rate, int channels, std::size_t n) {
    // One row per channel, holding two pairs of frequency and amplitude, so channels must be 1 or
    // 2. The amplitudes add up to 0.4 and 0.3.
    constexpr std::array<std::array<double, 4>, 2> kTones = {
        {{440.0, 0.3, 3000.0, 0.1}, {1000.0, 0.25, 6500.0, 0.05}}};
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / rate;
        for (int ch = 0; ch < channels; ++ch) {
            const auto& k = kTones[ch];
            out[i * channels + ch] = static_cast<float>(k[1] * std::sin(kTwoPi * k[0] * t) +
                                                        k[3] * std::sin(kTwoPi * k[2] * t));
        }
    }
}

void sweep(std::vector<float>& out, int rate, int channels, std::size_t n) {
    const double low = 40.0;
    const double high = 0.42 * rate;
    const double duration = static_cast<double>(n) / rate;
    const double k = std::log(high / low) / duration;
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / rate;
        for (int ch = 0; ch < channels; ++ch) {
            // The second channel sweeps downwards.
            const double tt = ch == 0 ? t : duration - t;
            // This is the integral of the frequency low * exp(k * tt), which runs from low at 0 to
            // high at duration. Frequency times time would give the wrong pitch.
            const double phase = kTwoPi * low * (std::exp(k * tt) - 1.0) / k;
            out[i * channels + ch] = static_cast<float>(0.35 * std::sin(phase));
        }
    }
}

void noise(std::vector<float>& out, int channels, std::size_t n) {
    for (int ch = 0; ch < channels; ++ch) {
        Noise source(static_cast<std::uint64_t>(ch) + 7);
        for (std::size_t i = 0; i < n; ++i) {
            out[i * channels + ch] = 0.25f * source.next();
        }
    }
}

// Voiced syllables: a glottal pulse train through three formants, with pauses and a fricative.
void speech(std::vector<float>& out, int rate, int channels, std::size_t n) {
    constexpr std::array<std::array<double, 3>, 3> kVowels = {
        {{700.0, 1220.0, 2600.0}, {300.0, 2300.0, 3000.0}, {500.0, 900.0, 2400.0}}};
    const double syllable = 0.18;
    for (int ch = 0; ch < channels; ++ch) {
        Noise hiss(static_cast<std::uint64_t>(ch) + 11);
        double phase = 0.0;
        int lastSyllable = -1;
        std::vector<Resonator> formants;
        for (std::size_t i = 0; i < n; ++i) {
            const double t = static_cast<double>(i) / rate;
            const int index = static_cast<int>(t / syllable);
            // Fresh resonators start from silence. The swap falls where the envelope is close to
            // zero, so it makes no click. Starting lastSyllable at -1 makes the first sample build
            // the set.
            if (index != lastSyllable) {
                const auto& vowel = kVowels[(index + ch) % kVowels.size()];
                formants = {Resonator(vowel[0], 80.0, rate), Resonator(vowel[1], 100.0, rate),
                            Resonator(vowel[2], 140.0, rate)};
                lastSyllable = index;
            }
            // Position in the syllable, from 0 to 1: at t = 0.27 the index is 1, within is 0.5 and
            // the envelope is at its peak of 1.
            const double within = t / syllable - index;
            const bool pause = index % 4 == 3;
            const double envelope =
                pause ? 0.0 : std::pow(std::sin(std::numbers::pi * within), 2.0);
            const double f0 = (ch == 0 ? 120.0 : 190.0) + 25.0 * std::sin(kTwoPi * 0.8 * t);
            // The phase is summed sample by sample because f0 moves. Subtracting 1 below, rather
            // than clearing, carries the fraction over to the next period; a steady 120 Hz at
            // 48000 gives a pulse every 400 samples.
            phase += f0 / rate;
            double pulse = 0.0;
            if (phase >= 1.0) {
                phase -= 1.0;
                pulse = 1.0;
            }
            double voice = 0.0;
            for (std::size_t f = 0; f < formants.size(); ++f) {
                voice += formants[f].step(pulse) / static_cast<double>(f + 1);
            }
            // Every fifth syllable opens with a hiss, like an "s".
            const double fricative = index % 5 == 0 && within < 0.35 ? 0.02 * hiss.next() : 0.0;
            // The fricative is added outside the envelope, so it is heard while the voice is still
            // near zero, and even in a pause such as index 15.
            out[i * channels + ch] = static_cast<float>(envelope * voice + fricative);
        }
    }
}

// Chords of harmonic notes with plucked envelopes, a bass line and a hi-hat.
void music(std::vector<float>& out, int rate, int channels, std::size_t n) {
    constexpr std::array<std::array<double, 3>, 4> kChords = {{{261.63, 329.63, 392.00},
                                                               {220.00, 261.63, 329.63},
                                                               {174.61, 220.00, 261.63},
                                                               {196.00, 246.94, 293.66}}};
    const double beat = 0.25;
    Noise hat(5);
    double hatState = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / rate;
        const int index = static_cast<int>(t / beat);
        const double since = t - index * beat;
        const auto& chord = kChords[index % kChords.size()];
        // The second factor ramps up over 5 ms, so a note does not start with a step; the first
        // falls to about 0.22 by the end of the beat.
        const double decay = std::exp(-since * 6.0) * std::min(1.0, since / 0.005);
        std::array<double, 2> mix{};
        for (std::size_t note = 0; note < chord.size(); ++note) {
            double tone = 0.0;
            for (int h = 1; h <= 8; ++h) {
                tone += std::sin(kTwoPi * chord[note] * h * t) / h;
            }
            // Each note sits at its own place in the stereo image.
            const double pan = 0.25 + 0.25 * static_cast<double>(note);
            mix[0] += decay * tone * (1.0 - pan);
            mix[1] += decay * tone * pan;
        }
        const double bass = 0.6 * std::sin(kTwoPi * chord[0] / 2.0 * t) * std::exp(-since * 3.0);
        const double eighth = std::fmod(t, beat / 2.0);
        const double white = hat.next();
        const double bright = white - hatState;
        hatState = white;
        const double hiHat = 0.15 * bright * std::exp(-eighth * 60.0);
        mix[0] += bass + hiHat;
        mix[1] += bass + 0.7 * hiHat;
        if (channels == 1) {
            out[i] = static_cast<float>(0.5 * (mix[0] + mix[1]));
        } else {
            out[i * 2] = static_cast<float>(mix[0]);
            out[i * 2 + 1] = static_cast<float>(mix[1]);
        }
    }
}

void normalise(std::vector<float>& samples) {
    float peak = 0.0f;
    for (const float s : samples) {
        peak = std::max(peak, std::fabs(s));
    }
    // Silence or an empty buffer has peak 0 and is left alone, which avoids dividing by zero. One
    // factor serves all channels, so their balance holds; a peak of 2 gives 0.25.
    if (peak > 0.0f) {
        for (float& s : samples) {
            s *= kPeak / peak;
        }
    }
}

} // namespace

const char* nameOf(SignalKind kind) {
    switch (kind) {
    case SignalKind::Tones:
        return "tones";
    case SignalKind::Sweep:
        return "sweep";
    case SignalKind::Noise:
        return "noise";
    case SignalKind::Speech:
        return "speech";
    case SignalKind::Music:
        return "music";
    }
    return "?";
}

const char* nameOf(ChannelMode mode) {
    switch (mode) {
    case ChannelMode::Stereo:
        return "stereo";
    case ChannelMode::JointStereo:
        return "joint";
    case ChannelMode::DualChannel:
        return "dual";
    case ChannelMode::Mono:
        return "mono";
    }
    return "?";
}

// frames counts codec frames and must not be negative: 2 frames in stereo give n = 768 and 1536
// floats.
std::vector<float> makeSignal(SignalKind kind, int sampleRate, int channels, int frames) {
    const std::size_t n = static_cast<std::size_t>(frames) * kFrameSamples;
    std::vector<float> out(n * channels);
    switch (kind) {
    case SignalKind::Tones:
        tones(out, sampleRate, channels, n);
        break;
    case SignalKind::Sweep:
        sweep(out, sampleRate, channels, n);
        break;
    case SignalKind::Noise:
        noise(out, channels, n);
        break;
    case SignalKind::Speech:
        // Speech and music sum many parts without a set peak, so they are scaled to kPeak. The
        // other kinds are bounded by their amplitudes, at most 0.4.
        speech(out, sampleRate, channels, n);
        normalise(out);
        break;
    case SignalKind::Music:
        music(out, sampleRate, channels, n);
        normalise(out);
        break;
    }
    return out;
}

std::vector<std::int16_t> toS16(const std::vector<float>& samples) {
    std::vector<std::int16_t> out(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // 1.0 becomes 32768, one more than the type holds, and is clamped to 32767; -1.0 fits. The
        // clamp must come before the narrowing cast.
        out[i] = static_cast<std::int16_t>(
            std::clamp(std::lround(samples[i] * 32768.0f), -32768L, 32767L));
    }
    return out;
}

std::vector<float> fromS16(const std::vector<std::int16_t>& samples) {
    std::vector<float> out(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // Exact, since a float holds any 16-bit integer and the divisor is a power of two.
        out[i] = static_cast<float>(samples[i]) / 32768.0f;
    }
    return out;
}

Encoded encodeAll(const Config& config, const std::vector<std::int16_t>& interleaved,
                  Allocation allocation) {
    Encoder encoder(config, allocation);
    Encoded out;
    const std::size_t step = static_cast<std::size_t>(kFrameSamples) * config.channels;
    const auto add = [&](const std::vector<std::uint8_t>& frame) {
        out.bytes.insert(out.bytes.end(), frame.begin(), frame.end());
        out.frameSizes.push_back(frame.size());
    };
    // A rest shorter than one frame is left out. The flush must wait until the last full frame is
    // in.
    for (std::size_t i = 0; i + step <= interleaved.size(); i += step) {
        add(encoder.encodeFrame(interleaved.data() + i));
    }
    for (const auto& frame : encoder.flush()) {
        add(frame);
    }
    return out;
}

Decoded decodeWithMpg123(const std::vector<std::uint8_t>& stream) {
    const velmora::test::TempDir dir("velmora-layer1");
    const auto input = dir.path() / "in.mp1";
    const auto output = dir.path() / "out.f32";
    {
        // The enclosing block closes the stream, so the bytes are written out before mpg123 opens
        // the file.
        std::ofstream file(input, std::ios::binary);
        file.write(reinterpret_cast<const char*>(stream.data()),
                   static_cast<std::streamsize>(stream.size()));
    }
    const auto run = velmora::test::runProcess(
        {"mpg123", "-q", "-e", "f32", "-O", output.string(), input.string()});
    Decoded out;
    out.log = run.err;
    // Anything on stderr counts as a failure, even when the exit code is 0.
    if (run.exitCode != 0 || !out.log.empty()) {
        ++out.errors;
    }
    const std::string raw = velmora::test::readFile(output);
    // Bytes short of a whole float are dropped. The copy goes byte by byte because a string's
    // buffer need not be aligned for float.
    out.samples.resize(raw.size() / sizeof(float));
    std::copy(raw.begin(),
              raw.begin() + static_cast<std::ptrdiff_t>(out.samples.size() * sizeof(float)),
              reinterpret_cast<char*>(out.samples.data()));
    // The output is raw: channels and rate come from the first header.
    if (stream.size() >= 4) {
        // The top two bits of the fourth header byte are the channel mode, where 3 is mono: 0xC0
        // gives 1 channel, 0x40 gives 2.
        out.channels = (stream[3] >> 6) == 3 ? 1 : 2;
        out.sampleRate = kSampleRates.at((stream[2] >> 2) & 3);
        out.frames = static_cast<int>(out.samples.size() /
                                      (static_cast<std::size_t>(out.channels) * kFrameSamples));
    }
    return out;
}

std::vector<double> snrDb(const std::vector<float>& input, const Decoded& decoded, int delay) {
    // The input must be interleaved with the decoder's channel count. The lower bound of 1 avoids
    // dividing by zero.
    const int channels = std::max(decoded.channels, 1);
    const std::size_t n = input.size() / channels;
    std::vector<double> out;
    for (int ch = 0; ch < channels; ++ch) {
        double signal = 0.0;
        double noise = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            const double x = input[i * channels + ch];
            // With a delay of 481 in stereo, the second channel's first sample is compared with
            // index 963. Positions past the end read as 0, so missing output counts as noise.
            const std::size_t j = (i + delay) * channels + ch;
            const double y = j < decoded.samples.size() ? decoded.samples[j] : 0.0;
            signal += x * x;
            noise += (x - y) * (x - y);
        }
        // The floor keeps an exact match finite. A signal sum 100 times the noise sum gives 20 dB;
        // silent input gives minus infinity.
        out.push_back(10.0 * std::log10(signal / std::max(noise, 1e-30)));
    }
    return out;
}

} // namespace velmora::layer1::test
