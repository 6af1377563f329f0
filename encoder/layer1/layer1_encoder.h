#pragma once

#include "encoder/layer1/allocation.h"
#include "encoder/layer1/bitstream.h"
#include "encoder/layer1/filterbank.h"
#include "encoder/layer1/psychoacoustic.h"
#include "encoder/layer1/tables.h"
#include "encoder/message.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace velmora::layer1 {

enum class ChannelMode { Stereo, JointStereo, DualChannel, Mono };

struct Config {
    int sampleRate;
    int channels;
    ChannelMode mode;
    int bitrateKbps;
    bool crc = false;
};

// How the bits of a frame are shared among the subbands.
enum class Allocation {
    // Noise shaped under the masking threshold of psychoacoustic model 1.
    PsychoacousticModel1,
    // Noise spread for the best signal-to-noise ratio, blind to masking.
    SignalToNoise,
};

// nullopt when the combination is allowed; otherwise the reason.
std::optional<encoder::Message> validate(const Config&);

class Encoder {
public:
    static constexpr int kFrameSamples = kBlocks * kSubbands;
    // Samples between an input sample and the same sample in a decoder's output.
    static constexpr int kDelaySamples = 481;

    // Throws std::invalid_argument with validate()'s English reason when the config is refused.
    // Stereo at 32 kbit/s and 44.1 or 48 kHz, whose frames cannot hold two full allocations,
    // comes out as joint stereo.
    explicit Encoder(const Config&, Allocation = Allocation::PsychoacousticModel1);

    // One whole frame from 384 samples per channel, interleaved.
    std::vector<std::uint8_t> encodeFrame(const std::int16_t* interleaved);
    // The same without allocating: writes into out, which must hold nextFrameBytes(); returns the
    // frame's size.
    std::size_t encodeFrame(const std::int16_t* interleaved, std::span<std::uint8_t> out);
    // From one plane of 384 samples in [-1, 1) per channel.
    std::size_t encodeFrame(std::span<const float* const> planes, std::span<std::uint8_t> out);

    // The frames of silence that carry the filterbank's delayed tail of the last frame out to a
    // decoder, given how many samples of that frame were real input: one or two frames.
    std::vector<std::vector<std::uint8_t>> flush(int samplesInLastFrame = kFrameSamples);

    // Size of the next frame: at 44.1 kHz some frames carry a padding slot.
    std::size_t nextFrameBytes() const;
    std::size_t maxFrameBytes() const;
    const Config& config() const { return config_; }

private:
    // Bits a frame spends on header, error check and allocation fields.
    int sideBits(int bound) const;
    void analyse(std::span<const float* const> planes);
    void measureMasking();
    void prepareIntensity();
    void allocate(int frameBits);
    void allocateFor(int bound, int frameBits, AllocationResult& result);
    void quantise();
    std::size_t pack(std::span<std::uint8_t> out, bool padding);

    Config config_;
    Allocation policy_;
    // The mode the frames carry: the config's, except where stereo cannot fit.
    ChannelMode mode_;
    int channels_;
    int bitrateIndex_;
    int sampleRateIndex_;
    // Padding at 44.1 kHz: the fraction of a slot each frame owes, accumulated.
    int slotRemainderPerFrame_;
    int slotRemainder_ = 0;

    AnalysisFilterbank filterbank_;
    std::optional<PsychoacousticModel1> model_;

    std::array<std::array<float, AnalysisFilterbank::kInputSamples>, kMaxChannels> input_{};
    std::array<std::array<float, kFrameSamples>, kMaxChannels> planes_{};
    std::array<SubbandFrame, kMaxChannels> subband_{};
    PerChannel<int> scalefactorIndex_{};
    PerChannel<float> smr_{};
    PerChannel<float> level_{};
    PerChannel<bool> active_{};

    // Intensity stereo: one normalised signal per subband and a scale factor for each channel.
    SubbandFrame intensity_{};
    std::array<int, kSubbands> intensityIndex_{};
    PerChannel<int> intensityChannelIndex_{};

    int bound_ = kSubbands;
    AllocationRequest request_;
    AllocationResult allocation_;
    AllocationResult candidate_;
    FrameHeader header_;
    FrameContent content_;
};

} // namespace velmora::layer1
