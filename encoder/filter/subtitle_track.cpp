/*
 * Walks the input once with libavformat and hands the packets of one chosen stream to a callback.
 * The input is opened and probed and the stream index checked before any packet is read, and a
 * failure in these steps goes to refuseTrack, which raises a usage error in both languages.
 */
#include "encoder/filter/subtitle_track.h"

#include "encoder/errors.h"
#include "encoder/libav/errors.h"
#include "encoder/text_format.h"

namespace velmora::encoder {

void refuseTrack(const std::string& inputPath, int trackNumber, const std::string& codec,
                 const Message& reason) {
    fail(ExitCode::Usage,
         format("無法讀取輸入檔 {} 的第 {} 條字幕軌（{}）：{}。", inputPath, trackNumber, codec,
                reason.chinese),
         format("cannot read subtitle track {} ({}) of {}: {}.", trackNumber, codec, inputPath,
                reason.english));
}

void readTrackPackets(const std::string& inputPath, int streamIndex, int trackNumber,
                      const std::string& codec,
                      const std::function<void(const AVStream&, const AVPacket&)>& packet) {
    AVFormatContext* raw = nullptr;
    const std::string url = av::fileUrl(inputPath);
    // On failure avformat_open_input() frees the context itself, so `input` takes ownership only
    // after success.
    if (const int rc = avformat_open_input(&raw, url.c_str(), nullptr, nullptr); rc < 0) {
        refuseTrack(inputPath, trackNumber, codec, av::errorMessage(rc));
    }
    const av::InputContext input(raw);
    if (const int rc = avformat_find_stream_info(input.get(), nullptr); rc < 0) {
        refuseTrack(inputPath, trackNumber, codec, av::errorMessage(rc));
    }
    if (streamIndex < 0 || streamIndex >= static_cast<int>(input->nb_streams)) {
        refuseTrack(inputPath, trackNumber, codec, av::errorMessage(AVERROR_STREAM_NOT_FOUND));
    }
    // Only the track's packets are wanted; the demuxer still walks the whole file.
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        input->streams[i]->discard =
            static_cast<int>(i) == streamIndex ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    }
    // One packet is reused for every read: its data is released after the callback, which must
    // copy what it wants to keep.
    const av::Packet read = av::makePacket();
    // A damaged stretch ends the track where it is, as the text stage's reader does.
    while (av_read_frame(input.get(), read.get()) >= 0) {
        // Checked again because a demuxer may not honour `discard`.
        if (read->stream_index == streamIndex) {
            packet(*input->streams[streamIndex], *read);
        }
        av_packet_unref(read.get());
    }
}

} // namespace velmora::encoder
