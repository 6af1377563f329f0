#pragma once

#include "encoder/cancel_token.h"
#include "encoder/demux/damage_policy.h"
#include "encoder/demux/input_file.h"
#include "encoder/libav/owners.h"

#include <functional>
#include <optional>

namespace velmora::encoder {

// Where decoded frames go, each with its time in seconds from the output's start when the
// input gives one.
struct DecodedFrameSinks {
    // May take the picture's reference; `duration` is 0 when the input gives none.
    std::function<void(AVFrame* picture, std::optional<double> time, double duration)> picture;
    // Empty: the input's audio is not used.
    std::function<void(AVFrame* samples, std::optional<double> time)> audio;
};

// Reads the input's packets to the end and decodes the video and audio stream, under the -e
// policy: damaged packets and frames are reported and left out, a file cut short is noticed.
class PacketLoop {
public:
    PacketLoop(InputFile& input, DamagePolicy& damage, const CancelToken& cancel);

    // Returns once both decoders are flushed; refuses an input without one good picture.
    void run(const DecodedFrameSinks& sinks);

private:
    // Decodes a packet (null: flushes) and reports its damage by the -e rules, which let pass a
    // partial audio frame at the very start or end of the track.
    void decodeUnderDamageRules(AVCodecContext* decoder, const AVPacket* packet, bool isVideo,
                                const DecodedFrameSinks& sinks);
    // Sends the packet, hands every frame it gives to the sinks and tells `report` of trouble.
    void sendAndDeliver(AVCodecContext* decoder, const AVPacket* packet, bool isVideo,
                        const DecodedFrameSinks& sinks,
                        const std::function<void(const Message&)>& report);
    // Where a packet starts in the input, in seconds, when it carries a time at all.
    std::optional<double> packetStart(const AVPacket* packet) const;
    void notePosition(const AVPacket* packet);
    void noteVideoEnd(const AVPacket* packet);
    void checkNotTruncated();

    InputFile& input_;
    DamagePolicy& damage_;
    const CancelToken& cancel_;
    av::Packet packet_;
    av::Frame frame_;
    bool skippedPacketCut_ = false; // the last packet read, of a stream we skip, is damaged
    std::int64_t pictures_ = 0;
    std::int64_t audioPackets_ = 0;
    std::optional<Message> heldAudioTrouble_; // of the audio packet last decoded
    double videoEnd_ = 0;                     // where the video packets read so far end, in seconds
};

} // namespace velmora::encoder
