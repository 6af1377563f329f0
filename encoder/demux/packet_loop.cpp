#include "encoder/demux/packet_loop.h"

#include "encoder/errors.h"
#include "encoder/libav/drain.h"
#include "encoder/libav/errors.h"
#include "encoder/text_format.h"

#include <algorithm>

namespace velmora::encoder {
namespace {

// The video may end this much before the length its header declares before the file counts as
// cut off: headers count a picture more or less.
constexpr double kDeclaredLengthTolerance = 0.5;

Message decodingError(bool isVideo, int rc) {
    const Message reason = av::errorMessage(rc);
    return isVideo ? Message{format("視訊解碼錯誤：{}", reason.chinese),
                             format("video decoding error: {}", reason.english)}
                   : Message{format("音訊解碼錯誤：{}", reason.chinese),
                             format("audio decoding error: {}", reason.english)};
}

} // namespace

PacketLoop::PacketLoop(InputFile& input, DamagePolicy& damage, const CancelToken& cancel)
    : input_(input), damage_(damage), cancel_(cancel), packet_(av::makePacket()),
      frame_(av::makeFrame()) {}

void PacketLoop::run(const DecodedFrameSinks& sinks) {
    const bool withAudio = static_cast<bool>(sinks.audio);
    while (true) {
        if (cancel_.cancelled()) {
            failCancelled();
        }
        const int rc = av_read_frame(input_.demuxer.get(), packet_.get());
        if (rc == AVERROR_EOF) {
            checkNotTruncated();
            break;
        }
        if (rc < 0) {
            if (cancel_.cancelled()) {
                failCancelled();
            }
            const Message reason = av::errorMessage(rc);
            damage_.report({format("讀取失敗：{}", reason.chinese),
                            format("read failed: {}", reason.english)});
            break; // with -e: the rest of the file is lost
        }
        if (input_.demuxer->pb != nullptr) {
            input_.bytesRead.store(avio_tell(input_.demuxer->pb));
        }
        const int index = packet_->stream_index;
        if (index == input_.videoIndex || (withAudio && index == input_.audioIndex)) {
            const bool isVideo = index == input_.videoIndex;
            if (isVideo) {
                noteVideoEnd(packet_.get());
            }
            if (packet_->flags & AV_PKT_FLAG_CORRUPT) {
                notePosition(packet_.get());
                damage_.report(isVideo ? Message{"視訊封包損壞", "damaged video packet"}
                                       : Message{"音訊封包損壞", "damaged audio packet"});
                if (isVideo) {
                    // Let pass under -e: what the decoder conceals of a cut picture is closer
                    // to it than the picture before; the damage is counted once, above.
                    sendAndDeliver(input_.video.get(), packet_.get(), true, sinks,
                                   [](const Message&) {});
                }
            } else if (isVideo) {
                notePosition(packet_.get());
                decodeUnderDamageRules(input_.video.get(), packet_.get(), true, sinks);
            } else {
                decodeUnderDamageRules(input_.audio.get(), packet_.get(), false, sinks);
            }
            skippedPacketCut_ = false;
        } else {
            skippedPacketCut_ = (packet_->flags & AV_PKT_FLAG_CORRUPT) != 0;
        }
        av_packet_unref(packet_.get());
    }
    decodeUnderDamageRules(input_.video.get(), nullptr, true, sinks);
    if (withAudio) {
        decodeUnderDamageRules(input_.audio.get(), nullptr, false, sinks);
    }
    if (pictures_ == 0) {
        fail(ExitCode::Input, format("輸入檔 {} 沒有可解碼的畫面。", input_.path),
             format("the input {} has no decodable picture.", input_.path));
    }
}

void PacketLoop::decodeUnderDamageRules(AVCodecContext* decoder, const AVPacket* packet,
                                        bool isVideo, const DecodedFrameSinks& sinks) {
    if (isVideo) {
        sendAndDeliver(decoder, packet, true, sinks, [&](const Message& m) { damage_.report(m); });
        return;
    }
    // A partial frame at the very start or end of an audio track is where a recording was cut,
    // not damage: the trouble of the first packet is let pass, and that of each later one is
    // held until another packet follows it.
    if (packet != nullptr) {
        ++audioPackets_;
        if (heldAudioTrouble_) {
            damage_.report(*heldAudioTrouble_);
        }
    }
    heldAudioTrouble_.reset();
    std::optional<Message> trouble;
    sendAndDeliver(decoder, packet, false, sinks, [&](const Message& m) {
        if (!trouble) {
            trouble = m;
        }
    });
    if (trouble && packet != nullptr && audioPackets_ > 1) {
        heldAudioTrouble_ = trouble;
    }
}

void PacketLoop::sendAndDeliver(AVCodecContext* decoder, const AVPacket* packet, bool isVideo,
                                const DecodedFrameSinks& sinks,
                                const std::function<void(const Message&)>& report) {
    const int sent = avcodec_send_packet(decoder, packet);
    if (sent < 0 && sent != AVERROR_EOF && sent != AVERROR(EAGAIN)) {
        report(decodingError(isVideo, sent));
    }
    const int index = isVideo ? input_.videoIndex : input_.audioIndex;
    const int received = av::drain(decoder, frame_.get(), [&](AVFrame* frame) {
        if (frame->decode_error_flags != 0 || (frame->flags & AV_FRAME_FLAG_CORRUPT)) {
            if (!isVideo) {
                report({"音訊損壞", "damaged audio"});
                return; // the gap becomes silence rather than noise
            }
            // What the decoder concealed is closer to the picture than the previous one; only
            // a picture that does not decode at all is replaced by the one before it.
            report({"畫面損壞", "damaged picture"});
        }
        std::optional<double> time;
        if (frame->best_effort_timestamp != AV_NOPTS_VALUE) {
            time = input_.secondsOf(index, frame->best_effort_timestamp);
        }
        if (isVideo) {
            ++pictures_;
            const AVStream* stream = input_.demuxer->streams[index];
            const double duration =
                frame->pkt_duration > 0 ? frame->pkt_duration * av_q2d(stream->time_base) : 0;
            sinks.picture(frame, time, duration);
        } else {
            sinks.audio(frame, time);
        }
    });
    if (received < 0) {
        report(decodingError(isVideo, received));
    }
}

std::optional<double> PacketLoop::packetStart(const AVPacket* packet) const {
    const std::int64_t ts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
    if (ts == AV_NOPTS_VALUE) {
        return std::nullopt;
    }
    return input_.secondsOf(packet->stream_index, ts);
}

void PacketLoop::notePosition(const AVPacket* packet) {
    if (const auto start = packetStart(packet)) {
        damage_.notePosition(*start);
    }
}

void PacketLoop::noteVideoEnd(const AVPacket* packet) {
    const auto start = packetStart(packet);
    if (!start) {
        return;
    }
    const double rate = av_q2d(input_.info.frameRate);
    const double duration =
        packet->duration > 0
            ? packet->duration * av_q2d(input_.demuxer->streams[packet->stream_index]->time_base)
            : (rate > 0 ? 1.0 / rate : 0.0);
    videoEnd_ = std::max(videoEnd_, *start + duration);
}

// A file cut off ends like a complete one: only its size while we read it, or the length its
// header declares, tell. One cut before the run may end in a packet of a stream we skip (audio
// with -n), and one at a chunk boundary or inside an audio chunk leaves no damaged packet.
void PacketLoop::checkNotTruncated() {
    AVIOContext* pb = input_.demuxer->pb;
    if (pb != nullptr && input_.bytesAtOpen > 0 && avio_size(pb) < input_.bytesAtOpen) {
        damage_.report({"讀取時檔案被截短", "the file was cut short while being read"});
    } else if (skippedPacketCut_) {
        damage_.report({"檔案在結尾被截斷", "the file is cut off at its end"});
    } else if (const double declared = input_.declaredVideoSeconds;
               declared > 0 && videoEnd_ < declared - kDeclaredLengthTolerance) {
        damage_.notePosition(videoEnd_);
        damage_.report({format("檔案在 {} 結束，標頭宣告的長度卻是 {}", clockText(videoEnd_, true),
                               clockText(declared, true)),
                        format("the file ends at {} though its header declares {}",
                               clockText(videoEnd_, true), clockText(declared, true))});
    }
}

} // namespace velmora::encoder
