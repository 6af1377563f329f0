#include "encoder/layer1/layer1_encoder.h"

#include "encoder/layer1/hot_path.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace velmora::layer1 {
namespace {

constexpr float kS16Scale = 1.0f / 32768.0f;
// A signal-to-mask ratio so low that any noise counts as masked.
constexpr float kFullyMaskedSmrDb = -1000.0f;
// Intensity bounds a joint stereo frame may take, widest stereo image first. Every frame keeps
// the joint stereo mode: demuxers that sync on repeated headers drop frames whose mode changes.
constexpr std::array<int, 4> kBoundsToTry = {16, 12, 8, 4};
constexpr int kLowestBound = 4;
constexpr int kBoundStep = 4;
// Below this share of the two channels' energy, their sum cancels out and one channel stands in.
constexpr float kCancelledSumShare = 1e-3f;
// The frame's subband samples trail its input by half the window; the model's FFT is centred
// on them.
constexpr int kSubbandCentre = (kSubbands - 1 + Encoder::kFrameSamples - 1) / 2 - kWindowLength / 2;
constexpr int kModelWindowStart =
    AnalysisFilterbank::kHistory + kSubbandCentre - PsychoacousticModel1::kFftSize / 2;
static_assert(kModelWindowStart >= 0 && kModelWindowStart + PsychoacousticModel1::kFftSize <=
                                            AnalysisFilterbank::kInputSamples);

HeaderMode headerModeOf(ChannelMode mode) {
    switch (mode) {
    case ChannelMode::Stereo:
        return HeaderMode::Stereo;
    case ChannelMode::JointStereo:
        return HeaderMode::JointStereo;
    case ChannelMode::DualChannel:
        return HeaderMode::DualChannel;
    case ChannelMode::Mono:
        return HeaderMode::Mono;
    }
    return HeaderMode::Stereo;
}

int nearestScalefactorIndex(float value) {
    if (!(value > 0.0f)) {
        return kScalefactorCount - 1;
    }
    const long index = std::lround(3.0f * (1.0f - std::log2(value)));
    return static_cast<int>(std::clamp(index, 0L, static_cast<long>(kScalefactorCount - 1)));
}

// Whether the smallest frame of the config holds header, check word and one allocation field
// per channel and subband; at 32 kbit/s and 44.1 or 48 kHz two channels do not fit.
bool holdsFullAllocation(const Config& config) {
    const std::size_t frameBits = 8 * frameBytes(config.bitrateKbps, config.sampleRate, false);
    const std::size_t sideBits = kHeaderBits + (config.crc ? kCrcBits : 0) +
                                 std::size_t{kAllocationBits} * kSubbands * config.channels;
    return frameBits >= sideBits;
}

} // namespace

std::optional<encoder::Message> validate(const Config& config) {
    const std::string rate = std::to_string(config.sampleRate);
    const std::string kbps = std::to_string(config.bitrateKbps);
    if (sampleRateIndex(config.sampleRate) < 0) {
        return encoder::Message{
            "不支援的取樣率 " + rate + " Hz：Layer I 只接受 32000、44100 或 48000 Hz。",
            "Unsupported sample rate " + rate + " Hz: Layer I takes 32000, 44100 or 48000 Hz."};
    }
    if (config.channels != 1 && config.channels != 2) {
        const std::string channels = std::to_string(config.channels);
        return encoder::Message{"不支援的聲道數 " + channels + "：Layer I 只接受 1 或 2 個聲道。",
                                "Unsupported channel count " + channels +
                                    ": Layer I takes 1 or 2 channels."};
    }
    const bool monoMode = config.mode == ChannelMode::Mono;
    if (monoMode != (config.channels == 1)) {
        return encoder::Message{
            "聲道模式與聲道數不符：單聲道模式需要 1 個聲道，立體聲、聯合立體聲與雙聲道"
            "模式需要 2 個聲道。",
            "The channel mode does not match the channel count: mono takes 1 channel; stereo, "
            "joint stereo and dual channel take 2."};
    }
    if (bitrateIndex(config.bitrateKbps) == 0) {
        return encoder::Message{
            "不支援的位元率 " + kbps + " kbit/s：Layer I 只接受 32 至 448 kbit/s 之間 32 的倍數。",
            "Unsupported bitrate " + kbps +
                " kbit/s: Layer I takes multiples of 32 from 32 to 448 kbit/s."};
    }
    if (config.mode == ChannelMode::DualChannel && !holdsFullAllocation(config)) {
        return encoder::Message{
            "雙聲道模式在 " + kbps + " kbit/s、" + rate +
                " Hz 時，訊框容不下兩個聲道的位元分配：請提高位元率，或改用立體聲、聯合立體聲。",
            "Dual channel at " + kbps + " kbit/s and " + rate +
                " Hz leaves no room in the frame for two channels' bit allocation: raise the "
                "bitrate or use stereo or joint stereo."};
    }
    return std::nullopt;
}

namespace {

const Config& checked(const Config& config) {
    if (auto reason = validate(config)) {
        throw std::invalid_argument(reason->english);
    }
    return config;
}

} // namespace

Encoder::Encoder(const Config& config, Allocation policy)
    : config_(checked(config)), policy_(policy),
      // A stereo frame too small for both channels' allocation can still be a joint stereo one.
      mode_(config.mode == ChannelMode::Stereo && !holdsFullAllocation(config)
                ? ChannelMode::JointStereo
                : config.mode),
      channels_(config.channels), bitrateIndex_(bitrateIndex(config.bitrateKbps)),
      sampleRateIndex_(sampleRateIndex(config.sampleRate)),
      slotRemainderPerFrame_(kSlotsPerFrameFactor * config.bitrateKbps * 1000 % config.sampleRate) {
    if (policy_ == Allocation::PsychoacousticModel1) {
        model_.emplace(config.sampleRate, config.bitrateKbps / config.channels);
    }
    header_.bitrateIndex = bitrateIndex_;
    header_.sampleRateIndex = sampleRateIndex_;
    header_.crc = config.crc;
    content_.channels = channels_;
}

std::size_t Encoder::nextFrameBytes() const {
    const bool padding = slotRemainder_ + slotRemainderPerFrame_ >= config_.sampleRate;
    return frameBytes(config_.bitrateKbps, config_.sampleRate, padding);
}

std::size_t Encoder::maxFrameBytes() const {
    return frameBytes(config_.bitrateKbps, config_.sampleRate, slotRemainderPerFrame_ != 0);
}

std::vector<std::uint8_t> Encoder::encodeFrame(const std::int16_t* interleaved) {
    std::vector<std::uint8_t> frame(nextFrameBytes());
    encodeFrame(interleaved, frame);
    return frame;
}

std::size_t Encoder::encodeFrame(const std::int16_t* interleaved, std::span<std::uint8_t> out) {
    for (int ch = 0; ch < channels_; ++ch) {
        for (int i = 0; i < kFrameSamples; ++i) {
            planes_[ch][i] = static_cast<float>(interleaved[i * channels_ + ch]) * kS16Scale;
        }
    }
    const std::array<const float*, kMaxChannels> pointers = {planes_[0].data(), planes_[1].data()};
    return encodeFrame(std::span<const float* const>(pointers.data(), channels_), out);
}

std::size_t Encoder::encodeFrame(std::span<const float* const> planes,
                                 std::span<std::uint8_t> out) {
    if (static_cast<int>(planes.size()) != channels_) {
        throw std::invalid_argument("Layer I: one plane per channel expected");
    }
    const std::size_t bytes = nextFrameBytes();
    if (out.size() < bytes) {
        throw std::length_error("Layer I: output buffer smaller than the frame");
    }
    const bool padding = bytes != frameBytes(config_.bitrateKbps, config_.sampleRate, false);

    analyse(planes);
    measureMasking();
    if (mode_ == ChannelMode::JointStereo) {
        prepareIntensity();
    }
    allocate(static_cast<int>(bytes * 8));
    quantise();
    const std::size_t written = pack(out.first(bytes), padding);

    slotRemainder_ += slotRemainderPerFrame_;
    if (slotRemainder_ >= config_.sampleRate) {
        slotRemainder_ -= config_.sampleRate;
    }
    for (int ch = 0; ch < channels_; ++ch) {
        auto& input = input_[ch];
        std::copy(input.end() - AnalysisFilterbank::kHistory, input.end(), input.begin());
    }
    return written;
}

std::vector<std::vector<std::uint8_t>> Encoder::flush(int samplesInLastFrame) {
    const int real = std::clamp(samplesInLastFrame, 1, kFrameSamples);
    const int frames = (real + kDelaySamples - kFrameSamples + kFrameSamples - 1) / kFrameSamples;
    const std::array<float, kFrameSamples> silence{};
    const std::array<const float*, kMaxChannels> pointers = {silence.data(), silence.data()};
    std::vector<std::vector<std::uint8_t>> out;
    for (int i = 0; i < frames; ++i) {
        std::vector<std::uint8_t> frame(nextFrameBytes());
        encodeFrame(std::span<const float* const>(pointers.data(), channels_), frame);
        out.push_back(std::move(frame));
    }
    return out;
}

void Encoder::analyse(std::span<const float* const> planes) {
    for (int ch = 0; ch < channels_; ++ch) {
        // Out-of-range samples clip and non-numbers fall silent, so nothing downstream sees
        // infinities or NaNs.
        const float* in = planes[ch];
        float* out = input_[ch].data() + AnalysisFilterbank::kHistory;
        for (int i = 0; i < kFrameSamples; ++i) {
            const float v = in[i] == in[i] ? in[i] : 0.0f;
            out[i] = v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : v);
        }
        filterbank_.analyse(input_[ch].data(), subband_[ch]);
        std::array<float, kSubbands> peak{};
        for (const SubbandBlock& block : subband_[ch]) {
            for (int sb = 0; sb < kSubbands; ++sb) {
                peak[sb] = std::max(peak[sb], std::fabs(block[sb]));
            }
        }
        for (int sb = 0; sb < kSubbands; ++sb) {
            scalefactorIndex_[ch][sb] = scalefactorIndex(peak[sb]);
            active_[ch][sb] = peak[sb] > 0.0f;
        }
    }
}

void Encoder::measureMasking() {
    for (int ch = 0; ch < channels_; ++ch) {
        for (int sb = 0; sb < kSubbands; ++sb) {
            level_[ch][sb] = scalefactorDb(scalefactorIndex_[ch][sb]);
        }
        if (model_) {
            model_->signalToMask(input_[ch].data() + kModelWindowStart, level_[ch], smr_[ch]);
        } else {
            // Blind to masking: all noise counts as masked, so the level alone ranks it.
            smr_[ch].fill(kFullyMaskedSmrDb);
        }
    }
}

void Encoder::prepareIntensity() {
    const auto& scalefactorValue = scalefactors();
    for (int sb = kLowestBound; sb < kSubbands; ++sb) {
        float energyLeft = 0.0f;
        float energyRight = 0.0f;
        float energySum = 0.0f;
        for (const SubbandBlock& block : subband_[0]) {
            energyLeft += block[sb] * block[sb];
        }
        for (const SubbandBlock& block : subband_[1]) {
            energyRight += block[sb] * block[sb];
        }
        for (int t = 0; t < kBlocks; ++t) {
            const float sum = 0.5f * (subband_[0][t][sb] + subband_[1][t][sb]);
            intensity_[t][sb] = sum;
            energySum += sum * sum;
        }
        if (energySum < kCancelledSumShare * (energyLeft + energyRight)) {
            const int louder = energyLeft >= energyRight ? 0 : 1;
            energySum = louder == 0 ? energyLeft : energyRight;
            for (int t = 0; t < kBlocks; ++t) {
                intensity_[t][sb] = subband_[louder][t][sb];
            }
        }
        float peak = 0.0f;
        for (int t = 0; t < kBlocks; ++t) {
            peak = std::max(peak, std::fabs(intensity_[t][sb]));
        }
        intensityIndex_[sb] = scalefactorIndex(peak);
        // Each channel keeps its own energy; the shared signal carries the waveform.
        const float energies[2] = {energyLeft, energyRight};
        for (int ch = 0; ch < kMaxChannels; ++ch) {
            const float gain = energySum > 0.0f ? std::sqrt(energies[ch] / energySum) : 0.0f;
            intensityChannelIndex_[ch][sb] =
                nearestScalefactorIndex(gain * scalefactorValue[intensityIndex_[sb]]);
        }
    }
}

int Encoder::sideBits(int bound) const {
    const int allocationFields = channels_ * bound + (kSubbands - bound);
    return kHeaderBits + (config_.crc ? kCrcBits : 0) + kAllocationBits * allocationFields;
}

void Encoder::allocateFor(int bound, int frameBits, AllocationResult& result) {
    request_.bound = bound;
    request_.smr = smr_;
    request_.level = level_;
    request_.active = active_;
    for (int sb = bound; sb < kSubbands; ++sb) {
        request_.smr[0][sb] = std::max(smr_[0][sb], smr_[1][sb]);
        request_.level[0][sb] = std::max(level_[0][sb], level_[1][sb]);
        request_.active[0][sb] = active_[0][sb] || active_[1][sb];
    }
    const int available = frameBits - sideBits(bound);
    if (mode_ != ChannelMode::DualChannel) {
        request_.channels = channels_;
        request_.availableBits = available;
        allocateBits(request_, result);
        return;
    }
    // Two separate programmes: each gets half the frame, whatever the other one holds.
    request_.channels = 1;
    request_.availableBits = available / 2;
    allocateBits(request_, result);
    const auto firstCodes = result.code[0];
    const float firstMinimum = result.minMaskToNoise;
    const int firstBits = result.bitsUsed;
    request_.smr[0] = smr_[1];
    request_.level[0] = level_[1];
    request_.active[0] = active_[1];
    allocateBits(request_, result);
    result.code[1] = result.code[0];
    result.code[0] = firstCodes;
    result.minMaskToNoise = std::min(firstMinimum, result.minMaskToNoise);
    result.bitsUsed += firstBits;
}

void Encoder::allocate(int frameBits) {
    if (mode_ != ChannelMode::JointStereo) {
        bound_ = kSubbands;
        allocateFor(bound_, frameBits, allocation_);
        return;
    }
    // The widest stereo image whose noise stays masked; failing that, the least audible noise.
    bool haveBest = false;
    for (const int bound : kBoundsToTry) {
        allocateFor(bound, frameBits, candidate_);
        if (!haveBest || candidate_.minMaskToNoise > allocation_.minMaskToNoise) {
            allocation_ = candidate_;
            bound_ = bound;
            haveBest = true;
        }
        if (candidate_.minMaskToNoise >= 0.0f) {
            break;
        }
    }
}

namespace {

// Codes for one block's subbands [from, to); an unallocated subband has a zero inverse scale and
// comes out as code 0, which is never written.
inline void quantiseRun(const float* __restrict in, std::uint16_t* __restrict out,
                        const float* __restrict inverse, const float* __restrict half,
                        const float* __restrict top, int from, int to) {
    for (int sb = from; sb < to; ++sb) {
        float v = in[sb] * inverse[sb];
        v = v < -1.0f ? -1.0f : v;
        v = v > 1.0f ? 1.0f : v;
        const float q = (v + 1.0f) * half[sb];
        out[sb] = static_cast<std::uint16_t>(static_cast<int>(q < top[sb] ? q : top[sb]));
    }
}

} // namespace

VELMORA_LAYER1_HOT_PATH void Encoder::quantise() {
    const auto& scalefactorValue = scalefactors();
    content_.bound = bound_;
    for (int ch = 0; ch < channels_; ++ch) {
        // Per subband: 1 / scale factor, half the number of levels, and the top code.
        std::array<float, kSubbands> inverse{};
        std::array<float, kSubbands> half{};
        std::array<float, kSubbands> top{};
        for (int sb = 0; sb < kSubbands; ++sb) {
            const bool shared = sb >= bound_;
            const int code = allocation_.code[shared ? 0 : ch][sb];
            content_.allocation[ch][sb] = static_cast<std::uint8_t>(code);
            if (code == 0) {
                continue;
            }
            // Above the bound each channel has its own scale factor for one shared signal.
            const int index = shared ? intensityChannelIndex_[ch][sb] : scalefactorIndex_[ch][sb];
            content_.scalefactor[ch][sb] = static_cast<std::uint8_t>(index);
            const float scale =
                shared ? scalefactorValue[intensityIndex_[sb]] : scalefactorValue[index];
            const int levels = (2 << code) - 1;
            inverse[sb] = 1.0f / scale;
            half[sb] = 0.5f * static_cast<float>(levels);
            top[sb] = static_cast<float>(levels - 1);
        }
        for (int t = 0; t < kBlocks; ++t) {
            std::uint16_t* codes = content_.sample[ch][t].data();
            quantiseRun(subband_[ch][t].data(), codes, inverse.data(), half.data(), top.data(), 0,
                        bound_);
            if (ch == 0) {
                quantiseRun(intensity_[t].data(), codes, inverse.data(), half.data(), top.data(),
                            bound_, kSubbands);
            }
        }
    }
}

std::size_t Encoder::pack(std::span<std::uint8_t> out, bool padding) {
    header_.padding = padding;
    header_.mode = headerModeOf(mode_);
    header_.modeExtension = 0;
    if (mode_ == ChannelMode::JointStereo) {
        header_.modeExtension = bound_ / kBoundStep - 1;
    }
    packFrame(header_, content_, out);
    return out.size();
}

} // namespace velmora::layer1
