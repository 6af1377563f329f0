#include "encoder/layer1/bitstream.h"

#include <algorithm>
#include <stdexcept>

namespace velmora::layer1 {
namespace {

constexpr std::uint32_t kSyncword = 0xFFF;
constexpr std::uint32_t kIdMpeg1 = 1;
constexpr std::uint32_t kLayerOne = 3;
constexpr std::uint32_t kOriginal = 1;
constexpr std::uint16_t kCrcPolynomial = 0x8005;
constexpr std::uint16_t kCrcInitial = 0xFFFF;

// MSB-first writer that stores whole 32-bit words; it refuses to write past the frame.
class BitWriter {
public:
    explicit BitWriter(std::span<std::uint8_t> out) : out_(out) {}

    // bits is at most 16.
    void put(std::uint32_t value, int bits) {
        accumulator_ = (accumulator_ << bits) | (value & ((1U << bits) - 1U));
        pending_ += bits;
        written_ += static_cast<std::size_t>(bits);
        if (pending_ >= 32) {
            pending_ -= 32;
            store(static_cast<std::uint32_t>(accumulator_ >> pending_), 4);
        }
    }
    // Writes what is left, the last byte zero-filled; the frame's remaining bytes are already
    // zero.
    void finish() {
        const int bytes = (pending_ + 7) / 8;
        if (bytes > 0) {
            const auto left = static_cast<std::uint32_t>(accumulator_ << (32 - pending_));
            store(left, bytes);
            pending_ = 0;
        }
    }
    std::size_t position() const { return written_; }

private:
    // The first `bytes` bytes of word, most significant first.
    void store(std::uint32_t word, int bytes) {
        if (byte_ + static_cast<std::size_t>(bytes) > out_.size()) {
            throw std::length_error("Layer I: frame content larger than the frame");
        }
        for (int i = 0; i < bytes; ++i) {
            out_[byte_++] = static_cast<std::uint8_t>(word >> (24 - 8 * i));
        }
    }

    std::span<std::uint8_t> out_;
    std::uint64_t accumulator_ = 0;
    int pending_ = 0;
    std::size_t byte_ = 0;
    std::size_t written_ = 0;
};

class Crc16 {
public:
    void add(std::uint32_t value, int bits) {
        for (int i = bits - 1; i >= 0; --i) {
            const bool feedback = ((crc_ >> 15) & 1U) != ((value >> i) & 1U);
            crc_ = static_cast<std::uint16_t>(crc_ << 1);
            if (feedback) {
                crc_ ^= kCrcPolynomial;
            }
        }
    }
    std::uint16_t value() const { return crc_; }

private:
    std::uint16_t crc_ = kCrcInitial;
};

// The sixteen header bits after the protection bit.
std::uint32_t headerLowBits(const FrameHeader& h) {
    std::uint32_t bits = static_cast<std::uint32_t>(h.bitrateIndex);
    bits = (bits << 2) | static_cast<std::uint32_t>(h.sampleRateIndex);
    bits = (bits << 1) | (h.padding ? 1U : 0U);
    bits = (bits << 1); // private bit
    bits = (bits << 2) | static_cast<std::uint32_t>(h.mode);
    bits = (bits << 2) | static_cast<std::uint32_t>(h.modeExtension);
    bits = (bits << 1); // copyright
    bits = (bits << 1) | kOriginal;
    bits = (bits << 2); // no emphasis
    return bits;
}

template <typename Sink>
void forEachAllocation(const FrameContent& c, Sink&& sink) {
    for (int sb = 0; sb < c.bound; ++sb) {
        for (int ch = 0; ch < c.channels; ++ch) {
            sink(c.allocation[ch][sb]);
        }
    }
    for (int sb = c.bound; sb < kSubbands; ++sb) {
        sink(c.allocation[0][sb]);
    }
}

} // namespace

std::size_t frameBytes(int bitrateKbps, int sampleRate, bool padding) {
    const long long slots =
        static_cast<long long>(kSlotsPerFrameFactor) * bitrateKbps * 1000 / sampleRate;
    return static_cast<std::size_t>((slots + (padding ? 1 : 0)) * kSlotBytes);
}

std::uint16_t frameCrc(const FrameHeader& header, const FrameContent& content) {
    Crc16 crc;
    crc.add(headerLowBits(header), 16);
    forEachAllocation(content, [&](std::uint8_t code) { crc.add(code, kAllocationBits); });
    return crc.value();
}

std::size_t packFrame(const FrameHeader& header, const FrameContent& c,
                      std::span<std::uint8_t> out) {
    std::fill(out.begin(), out.end(), std::uint8_t{0});
    BitWriter w(out);
    w.put(kSyncword, 12);
    w.put(kIdMpeg1, 1);
    w.put(kLayerOne, 2);
    w.put(header.crc ? 0U : 1U, 1);
    w.put(headerLowBits(header), 16);
    if (header.crc) {
        w.put(frameCrc(header, c), kCrcBits);
    }
    forEachAllocation(c, [&](std::uint8_t code) { w.put(code, kAllocationBits); });
    for (int sb = 0; sb < kSubbands; ++sb) {
        for (int ch = 0; ch < c.channels; ++ch) {
            const int allocationChannel = sb < c.bound ? ch : 0;
            if (c.allocation[allocationChannel][sb] != 0) {
                w.put(c.scalefactor[ch][sb], kScalefactorBits);
            }
        }
    }
    // The same fields repeat in every block: list them once.
    std::array<std::uint8_t, kMaxChannels * kSubbands> fieldChannel{};
    std::array<std::uint8_t, kMaxChannels * kSubbands> fieldSubband{};
    std::array<std::uint8_t, kMaxChannels * kSubbands> fieldBits{};
    int fields = 0;
    for (int sb = 0; sb < kSubbands; ++sb) {
        const int channelsHere = sb < c.bound ? c.channels : 1;
        for (int ch = 0; ch < channelsHere; ++ch) {
            const int code = c.allocation[ch][sb];
            if (code != 0) {
                fieldChannel[fields] = static_cast<std::uint8_t>(ch);
                fieldSubband[fields] = static_cast<std::uint8_t>(sb);
                fieldBits[fields] = static_cast<std::uint8_t>(code + 1);
                ++fields;
            }
        }
    }
    for (int block = 0; block < kBlocks; ++block) {
        for (int f = 0; f < fields; ++f) {
            w.put(c.sample[fieldChannel[f]][block][fieldSubband[f]], fieldBits[f]);
        }
    }
    w.finish();
    return w.position();
}

} // namespace velmora::layer1
