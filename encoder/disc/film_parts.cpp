/*
 * Cuts a Video CD MPEG film into parts that fit on discs, without coding anything again. indexFilm
 * reads the film once and records each picture's times and the places where a part may begin;
 * chooseCuts picks among those places by byte size; PartWriter then reads the film a second time
 * and copies its packets into one file per part. The two passes meet through the picture number:
 * the writer counts video packets in the same order as the index did. It keeps references to the
 * index and the cancel token, so both must outlive it, and writeNext must be called once per part,
 * in order.
 */
#include "encoder/disc/film_parts.h"

#include "encoder/disc/disc_layout.h"
#include "encoder/errors.h"
#include "encoder/libav/errors.h"
#include "encoder/libav/interrupt.h"
#include "encoder/mux/output_context.h"
#include "encoder/mux/output_file.h"
#include "encoder/setup/plan.h"
#include "encoder/text_format.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

namespace velmora::encoder::disc {
namespace {

// The byte that follows the 00 00 01 prefix of an MPEG-1 video start code.
constexpr std::uint8_t kSequenceHeaderCode = 0xB3;
constexpr std::uint8_t kGopHeaderCode = 0xB8;
constexpr std::uint8_t kPictureCode = 0x00;
// Times in the index, the cuts and the parts' shifts are on this clock; packet times are converted
// on the way in and out.
constexpr AVRational k90kHz{1, 90000};
// How many more parts than the least number are tried for an even split before taking the
// first fit from the start.
constexpr int kEvenSplitTries = 3;

// libav returns AVERROR_EXIT when the interrupt callback stops it, so a cancelled run is reported
// as cancelled and not as a broken file.
[[noreturn]] void readFailure(const std::string& path, int rc) {
    if (rc == AVERROR_EXIT) {
        failCancelled();
    }
    const Message reason = av::errorMessage(rc);
    fail(ExitCode::Output, format("無法讀取 {} 以製作光碟映像：{}。", path, reason.chinese),
         format("cannot read {} to make the disc image: {}.", path, reason.english));
}

[[noreturn]] void writeFailure(const std::string& path, int rc) {
    if (rc == AVERROR_EXIT) {
        failCancelled();
    }
    const Message reason = writeErrorMessage(rc);
    fail(ExitCode::Output, format("無法寫入光碟映像的暫存檔 {}：{}。", path, reason.chinese),
         format("cannot write the disc image's temporary file {}: {}.", path, reason.english));
}

// After openFilm, `video` is a valid stream index; `audio` stays -1 for a silent film, which the
// writer has to allow for.
struct OpenedFilm {
    av::InputContext input;
    int video = -1;
    int audio = -1;
};

// The context is allocated by hand so that the interrupt callback is in place before the file is
// opened; otherwise a slow open could not be cancelled.
OpenedFilm openFilm(const std::string& path, const CancelToken& cancel) {
    OpenedFilm film;
    film.input.reset(avformat_alloc_context());
    if (!film.input) {
        throw std::bad_alloc();
    }
    film.input->interrupt_callback = av::interruptOn(cancel);
    // avformat_open_input frees the context itself when it fails, so ownership is given up first;
    // keeping it would free it twice.
    AVFormatContext* raw = film.input.release();
    if (const int rc = avformat_open_input(&raw, av::fileUrl(path).c_str(), nullptr, nullptr);
        rc < 0) {
        readFailure(path, rc); // libav freed the context
    }
    film.input.reset(raw);
    if (const int rc = avformat_find_stream_info(film.input.get(), nullptr); rc < 0) {
        readFailure(path, rc);
    }
    for (unsigned i = 0; i < film.input->nb_streams; ++i) {
        const AVCodecParameters& par = *film.input->streams[i]->codecpar;
        // The first stream of each kind wins. Further video or audio streams keep no index here,
        // and partOf later answers -1 for them.
        if (film.video < 0 && par.codec_id == AV_CODEC_ID_MPEG1VIDEO) {
            film.video = static_cast<int>(i);
        } else if (film.audio < 0 && par.codec_type == AVMEDIA_TYPE_AUDIO) {
            film.audio = static_cast<int>(i);
        }
    }
    if (film.video < 0) {
        fail(ExitCode::Output, format("{} 沒有 MPEG-1 視訊，無法製作 Video CD 光碟映像。", path),
             format("{} has no MPEG-1 video; no Video CD image can be made of it.", path));
    }
    return film;
}

// Progress by file position. An unknown size, stored as 0 by indexFilm, gives 0 instead of a
// division by zero.
double fractionRead(AVFormatContext& input, std::int64_t bytes) {
    if (bytes <= 0 || input.pb == nullptr) {
        return 0;
    }
    return std::clamp(static_cast<double>(avio_tell(input.pb)) / static_cast<double>(bytes), 0.0,
                      1.0);
}

// With `decode` the decoding time is preferred, without it the presentation time; either falls
// back to the other, and AV_NOPTS_VALUE comes back when the packet has neither.
std::int64_t timeOf(const AVPacket& packet, const AVStream& stream, bool decode) {
    std::int64_t value = decode && packet.dts != AV_NOPTS_VALUE ? packet.dts : packet.pts;
    if (value == AV_NOPTS_VALUE) {
        value = packet.dts;
    }
    return value == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : av_rescale_q(value, stream.time_base, k90kHz);
}

// Balanced: each cut at the point nearest its even share of the file.
std::optional<std::vector<CutPoint>> evenCuts(std::span<const CutPoint> points,
                                              std::int64_t totalBytes, std::int64_t maxPartBytes,
                                              int parts) {
    std::vector<CutPoint> cuts;
    std::int64_t partStart = 0;
    for (int k = 1; k < parts; ++k) {
        // For 1000 bytes in 3 parts the targets are 333 and 666.
        const std::int64_t target = totalBytes * k / parts;
        auto best = std::ranges::min_element(
            points, {}, [&](const CutPoint& p) { return std::llabs(p.bytePos - target); });
        // Fails this number of parts when there are no points, when two targets share the same
        // nearest point (the second part would be empty), or when the part just closed is too
        // long.
        if (best == points.end() || best->bytePos <= partStart ||
            best->bytePos - partStart > maxPartBytes) {
            return std::nullopt;
        }
        cuts.push_back(*best);
        partStart = best->bytePos;
    }
    // The loop measures the parts that end in a cut; the last one ends with the file and is
    // measured here.
    if (totalBytes - partStart > maxPartBytes) {
        return std::nullopt;
    }
    return cuts;
}

// Greedy: each part as long as it may be; finds a split whenever one exists.
std::optional<std::vector<CutPoint>>
fullestCuts(std::span<const CutPoint> points, std::int64_t totalBytes, std::int64_t maxPartBytes) {
    std::vector<CutPoint> cuts;
    std::int64_t partStart = 0;
    // With points at 40, 70 and 90, a total of 150 and a limit of 80, the first round takes 70;
    // the remaining 80 fits, so the loop ends with one cut.
    while (totalBytes - partStart > maxPartBytes) {
        const CutPoint* last = nullptr;
        for (const CutPoint& p : points) {
            // The last match is the farthest because the points come in file order. Requiring it
            // to lie past partStart makes each round move forward, so the loop ends.
            if (p.bytePos > partStart && p.bytePos - partStart <= maxPartBytes) {
                last = &p;
            }
        }
        // Two neighbouring points, or the last point and the end of the film, lie further apart
        // than a part may be long.
        if (last == nullptr) {
            return std::nullopt;
        }
        cuts.push_back(*last);
        partStart = last->bytePos;
    }
    return cuts;
}

} // namespace

// From 45000 to 225000 is 2.0 seconds; the result is negative when `to` is the earlier one.
double seconds90k(std::int64_t from, std::int64_t to) {
    return static_cast<double>(to - from) / k90kHz.den;
}

// Scans for start codes and stops at the first picture header, so the flags describe what stands
// in front of that picture. Without a picture header the type stays Unknown.
PictureHeaders readPictureHeaders(std::span<const std::uint8_t> data) {
    PictureHeaders headers;
    for (std::size_t i = 0; i + 3 < data.size(); ++i) {
        if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1) {
            continue;
        }
        const std::uint8_t code = data[i + 3];
        const std::span<const std::uint8_t> body = data.subspan(i + 4);
        // The buffer size ends inside body[7], hence the eight bytes. Low five bits of 0 in
        // body[6] and a body[7] of 0xA0 give 20 units.
        if (code == kSequenceHeaderCode && body.size() >= 8) {
            headers.sequenceHeader = true;
            // 12+12 bits of size, 4+4 of aspect and rate, 18 of bitrate, a marker, then 10 bits.
            headers.vbvBufferUnits = ((body[6] & 0x1F) << 5) | (body[7] >> 3);
        } else if (code == kGopHeaderCode && body.size() >= 4) {
            // The time code fills three bytes and the top bit of body[3], which leaves the closed
            // flag at 0x40.
            headers.gopHeader = true;
            headers.closedGop = (body[3] & 0x40) != 0; // after the 25-bit time code
        } else if (code == kPictureCode && body.size() >= 2) {
            // After the 10-bit temporal reference; the picture's own data follows.
            switch ((body[1] >> 3) & 0x07) {
            // The type sits in bits 5 to 3 of body[1]: 0x08 gives 1, an I-picture, and 0x10 gives
            // 2, a P-picture.
            case 1:
                headers.type = PictureType::I;
                break;
            case 2:
                headers.type = PictureType::P;
                break;
            case 3:
                headers.type = PictureType::B;
                break;
            // Other type values leave Unknown, which cleanStarts neither accepts as a start nor
            // takes as the end of its search.
            default:
                break;
            }
            return headers;
        }
    }
    return headers;
}

std::vector<bool> cleanStarts(std::span<const PictureHeaders> pictures) {
    std::vector<bool> clean(pictures.size(), false);
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        const PictureHeaders& p = pictures[i];
        if (!p.sequenceHeader || !p.gopHeader || p.type != PictureType::I) {
            continue;
        }
        // B-pictures right after an open group's I-picture show pictures of the group before.
        bool leadingB = false;
        for (std::size_t j = i + 1; j < pictures.size(); ++j) {
            if (pictures[j].type == PictureType::B) {
                leadingB = true;
                break;
            }
            if (pictures[j].type != PictureType::Unknown) {
                break;
            }
        }
        // In decoding order, I B B P is a clean start if its group is closed, I P B B in either
        // case. An I-picture with nothing after it counts as clean too.
        clean[i] = p.closedGop || !leadingB;
    }
    return clean;
}

// An empty list means the film fits on one disc; nullopt means no split exists. Callers must keep
// the two apart.
std::optional<std::vector<CutPoint>>
chooseCuts(std::span<const CutPoint> points, std::int64_t totalBytes, std::int64_t maxPartBytes) {
    if (maxPartBytes <= 0) {
        return std::nullopt;
    }
    if (totalBytes <= maxPartBytes) {
        return std::vector<CutPoint>{};
    }
    // Rounded up: 1700 bytes at 800 a part need 3.
    const auto fewest = static_cast<int>((totalBytes + maxPartBytes - 1) / maxPartBytes);
    // For a least number of 3 this tries 3, 4 and 5 parts, so an even split may cost up to two
    // discs more than the least.
    for (int parts = fewest; parts < fewest + kEvenSplitTries; ++parts) {
        if (auto cuts = evenCuts(points, totalBytes, maxPartBytes, parts)) {
            return cuts;
        }
    }
    // Reached when even shares miss the points; the last part may then be much shorter than the
    // others.
    return fullestCuts(points, totalBytes, maxPartBytes);
}

// The four lists below grow together, one entry per video packet, so one number means the same
// picture in each. Times the file lacks are filled in after the reading, since an I- or
// P-picture's time depends on pictures that come later.
FilmIndex indexFilm(const std::string& mpegPath, const FractionCallback& progress,
                    const CancelToken& cancel) {
    OpenedFilm film = openFilm(mpegPath, cancel);
    FilmIndex index;
    // avio_size is negative when the size cannot be told.
    index.bytes = std::max<std::int64_t>(avio_size(film.input->pb), 0);
    std::vector<PictureHeaders> headers;
    std::vector<std::int64_t> presentation;
    std::vector<std::int64_t> decoding;
    std::vector<std::int64_t> positions;
    std::int64_t firstAudio = AV_NOPTS_VALUE;
    std::int64_t end = std::numeric_limits<std::int64_t>::min();
    const AVRational rate = film.input->streams[film.video]->avg_frame_rate;
    // The length of one picture: 3003 units at 30000/1001 pictures a second, 3600 at 25, which is
    // also assumed when the file states no rate.
    const std::int64_t picture90k =
        rate.num > 0 && rate.den > 0 ? av_rescale_q(1, av_inv_q(rate), k90kHz) : k90kHz.den / 25;
    av::Packet packet = av::makePacket();
    for (;;) {
        // Taken before the read, as the picture's place in case its packet does not carry a
        // position.
        const std::int64_t before = avio_tell(film.input->pb);
        const int rc = av_read_frame(film.input.get(), packet.get());
        if (rc == AVERROR_EOF) {
            break;
        }
        if (rc < 0) {
            readFailure(mpegPath, rc);
        }
        const AVStream& stream = *film.input->streams[packet->stream_index];
        const std::int64_t pts = timeOf(*packet, stream, false);
        const std::int64_t duration = av_rescale_q(packet->duration, stream.time_base, k90kHz);
        if (pts != AV_NOPTS_VALUE) {
            // Packets need not come in order of showing, so the end is the greatest one seen and
            // not the last.
            end = std::max(end, pts + duration);
        }
        if (packet->stream_index == film.video) {
            headers.push_back(
                readPictureHeaders({packet->data, static_cast<size_t>(packet->size)}));
            // timeOf would fall back to the decoding time here, which is too early for a reordered
            // picture; the gap is kept and filled in below.
            presentation.push_back(packet->pts == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : pts);
            const std::int64_t dts = timeOf(*packet, stream, true);
            // A missing decoding time continues from the picture before. The first picture has
            // none before it, so its gap remains and is refused after the loop.
            decoding.push_back(
                dts != AV_NOPTS_VALUE || decoding.empty() ? dts : decoding.back() + picture90k);
            positions.push_back(packet->pos >= 0 ? packet->pos : before);
        } else if (packet->stream_index == film.audio && firstAudio == AV_NOPTS_VALUE) {
            firstAudio = pts;
        }
        // av_read_frame does not release what the packet held, so without this each round would
        // leak its data.
        av_packet_unref(packet.get());
        if (progress) {
            progress(fractionRead(*film.input, index.bytes));
        }
        if (cancel.cancelled()) {
            failCancelled();
        }
    }
    if (headers.empty() || decoding.front() == AV_NOPTS_VALUE) {
        fail(ExitCode::Output, format("{} 沒有任何可用的畫面，無法製作光碟映像。", mpegPath),
             format("{} holds no usable pictures; no disc image can be made of it.", mpegPath));
    }
    // A picture the file gives no time: a B-picture shows as it is decoded, an I- or
    // P-picture when the next of them is decoded.
    for (std::size_t i = 0; i < presentation.size(); ++i) {
        if (presentation[i] != AV_NOPTS_VALUE) {
            continue;
        }
        // Kept for an I- or P-picture with no other after it. Traced at 3600 units a picture: I,
        // P, B, B, P decoded at 0, 3600, 7200, 10800 and 14400 show at 3600, 14400, 7200, 10800
        // and 18000.
        presentation[i] = decoding[i] + picture90k;
        if (headers[i].type == PictureType::B) {
            presentation[i] = decoding[i];
            continue;
        }
        for (std::size_t j = i + 1; j < headers.size(); ++j) {
            if (headers[j].type == PictureType::I || headers[j].type == PictureType::P) {
                presentation[i] = decoding[j];
                break;
            }
        }
    }
    index.vbvBufferUnits = headers.front().vbvBufferUnits;
    // The earliest presentation from each picture on: where a part cut there starts showing.
    std::vector<std::int64_t> shownFrom(presentation.size());
    std::int64_t earliest = std::numeric_limits<std::int64_t>::max();
    // Runs backwards to carry the minimum: times 3600, 14400, 7200, 10800 give 3600, 7200, 7200,
    // 10800. The test decrements the unsigned index before the body, so 0 is still handled.
    for (std::size_t i = presentation.size(); i-- > 0;) {
        earliest = std::min(earliest, presentation[i]);
        shownFrom[i] = earliest;
    }
    const std::vector<bool> clean = cleanStarts(headers);
    for (std::size_t i = 1; i < clean.size(); ++i) {
        if (clean[i]) {
            // Added in decoding order; fullestCuts relies on that.
            index.cutPoints.push_back({i, shownFrom[i], decoding[i], positions[i]});
        }
    }
    index.firstDts = decoding.front();
    index.startTime = shownFrom.front();
    // Sound may begin before the first picture. The first part's clock is shifted by firstDts, so
    // taking the smaller time keeps both streams from starting below zero.
    if (firstAudio != AV_NOPTS_VALUE) {
        index.firstDts = std::min(index.firstDts, firstAudio);
        index.startTime = std::min(index.startTime, firstAudio);
    }
    index.endTime = std::max(end, index.startTime);
    index.presentation = std::move(presentation);
    index.decoding = std::move(decoding);
    return index;
}

PartWriter::PartWriter(const std::string& mpegPath, const FilmIndex& index,
                       std::vector<CutPoint> cuts, const CancelToken& cancel)
    : index_(index), cuts_(std::move(cuts)), cancel_(cancel) {
    // A fresh opening reads from the film's first packet again, which keeps videoPackets_ in step
    // with the index.
    OpenedFilm film = openFilm(mpegPath, cancel);
    input_ = std::move(film.input);
    videoStream_ = film.video;
    audioStream_ = film.audio;
}

PartWriter::~PartWriter() = default;

// Gives the number of the part a packet belongs to, from 0, or -1 for a stream that is not copied.
// It also fills in missing video times and advances the picture count, so it must run exactly once
// per packet.
int PartWriter::partOf(AVPacket& packet) {
    if (packet.stream_index == videoStream_) {
        const std::size_t picture = videoPackets_++;
        // The times the index filled in, so the muxer never guesses.
        if (picture < index_.decoding.size()) {
            const AVRational base = input_->streams[videoStream_]->time_base;
            if (packet.pts == AV_NOPTS_VALUE) {
                packet.pts = av_rescale_q(index_.presentation[picture], k90kHz, base);
            }
            if (packet.dts == AV_NOPTS_VALUE) {
                packet.dts = av_rescale_q(index_.decoding[picture], k90kHz, base);
            }
        }
        // The number of cuts at or before the picture is its part: with cuts at pictures 300 and
        // 700, picture 299 is in part 0, 300 in part 1 and 700 in part 2.
        return static_cast<int>(std::ranges::count_if(
            cuts_, [&](const CutPoint& cut) { return cut.picture <= picture; }));
    }
    if (packet.stream_index == audioStream_) {
        // Sound goes with the part that shows its moment; a frame without a time stays with
        // the one before it.
        const std::int64_t pts = timeOf(packet, *input_->streams[audioStream_], false);
        if (pts != AV_NOPTS_VALUE) {
            lastAudioPart_ = static_cast<int>(std::ranges::count_if(
                cuts_, [&](const CutPoint& cut) { return cut.startTime <= pts; }));
        }
        return lastAudioPart_;
    }
    return -1;
}

bool PartWriter::readPacket() {
    av::Packet packet = av::makePacket();
    const int rc = av_read_frame(input_.get(), packet.get());
    // Remembered across calls, so later parts are written from the queue without reading past the
    // end again.
    if (rc == AVERROR_EOF) {
        ended_ = true;
        return false;
    }
    if (rc < 0) {
        readFailure(input_->url, rc);
    }
    const int part = partOf(*packet);
    if (part >= 0) {
        pending_.emplace_back(part, std::move(packet));
    }
    return true;
}

// The part being written: its file, where each source stream goes in it, and how far its clock
// is shifted back.
struct PartWriter::PartOutput {
    std::string path;
    av::OutputContext output;
    std::array<int, 2> streamOf{}; // video, audio
    // In 90 kHz units, subtracted from every time written to the part.
    std::int64_t shift = 0;
    // Whether each stream has reached a later part.
    bool laterVideo = false;
    bool laterAudio = false;
};

// Video and sound of the same moment lie apart in the film, so reading one part to its end also
// brings in packets of the next. Those wait in pending_ for the following call.
void PartWriter::writeNext(const std::string& path, const FractionCallback& progress) {
    PartOutput part = openPart(path);
    writeReadAhead(part);
    // Each stream's times only grow, so once both have reached a later part this one is whole.
    while (!ended_ && !(part.laterVideo && part.laterAudio)) {
        if (!readPacket()) {
            break;
        }
        auto& [partNumber, packet] = pending_.back();
        if (partNumber == part_) {
            writePacket(part, *packet);
            pending_.pop_back();
        } else {
            (packet->stream_index == videoStream_ ? part.laterVideo : part.laterAudio) = true;
        }
        if (progress) {
            progress(fractionRead(*input_, index_.bytes));
        }
        if (cancel_.cancelled()) {
            failCancelled();
        }
    }
    // The number moves on only once the file has closed without an error.
    if (const int rc = closeOutput(*part.output); rc < 0) {
        writeFailure(path, rc);
    }
    ++part_;
}

PartWriter::PartOutput PartWriter::openPart(const std::string& path) {
    PartOutput part{
        path, createOutput("vcd", path, kVideoCdPacketSize, cancel_,
                           {"建立光碟映像的 MPEG 檔", "setting up the disc image's MPEG file"})};
    // streamOf holds the video at 0 and the sound at 1; a silent film leaves the second unused.
    for (const int source : {videoStream_, audioStream_}) {
        if (source >= 0) {
            part.streamOf[source == videoStream_ ? 0 : 1] = addStream(*part.output, source);
        }
    }
    av::Dictionary options;
    options.set("preload", std::to_string(kVideoCdPreloadMicros));
    if (const int rc = openOutput(*part.output, path, options); rc < 0) {
        writeFailure(path, rc);
    }
    // Each part's clock starts where its first packet is decoded, as the film's did.
    part.shift =
        part_ == 0 ? index_.firstDts : cuts_[static_cast<std::size_t>(part_ - 1)].decodeTime;
    // A silent film counts as past this part in sound from the start; otherwise the loop in
    // writeNext would wait for it until the end of the film.
    part.laterAudio = audioStream_ < 0;
    return part;
}

int PartWriter::addStream(AVFormatContext& output, int source) {
    AVStream* stream = avformat_new_stream(&output, nullptr);
    if (stream == nullptr) {
        throw std::bad_alloc();
    }
    const AVStream& from = *input_->streams[source];
    av::checkEncoding(avcodec_parameters_copy(stream->codecpar, from.codecpar),
                      {"複製串流設定", "copying the stream settings"});
    // The tag belongs to the source container; 0 lets the muxer choose its own.
    stream->codecpar->codec_tag = 0;
    stream->time_base = from.time_base;
    if (source == videoStream_) {
        stream->avg_frame_rate = from.avg_frame_rate;
        // The muxer sizes the decoder's video buffer from these, as when it was encoded.
        std::size_t size = 0;
        AVCPBProperties* cpb = av_cpb_properties_alloc(&size);
        if (cpb == nullptr) {
            throw std::bad_alloc();
        }
        cpb->buffer_size = static_cast<std::int64_t>(index_.vbvBufferUnits) * kVbvUnitBits;
        cpb->max_bitrate = stream->codecpar->bit_rate;
        // On success the stream owns the properties; they are freed here only when it did not take
        // them.
        if (av_stream_add_side_data(stream, AV_PKT_DATA_CPB_PROPERTIES,
                                    reinterpret_cast<std::uint8_t*>(cpb), size) < 0) {
            av_free(cpb);
            throw std::bad_alloc();
        }
    }
    return stream->index;
}

// Also sets the later flags from the queue, so a short part that was read ahead completely is
// finished without reading more.
void PartWriter::writeReadAhead(PartOutput& part) {
    // Packets read ahead for this part first; those of later parts stay.
    std::deque<std::pair<int, av::Packet>> later;
    for (auto& [partNumber, packet] : pending_) {
        if (partNumber == part_) {
            writePacket(part, *packet);
        } else {
            (packet->stream_index == videoStream_ ? part.laterVideo : part.laterAudio) = true;
            later.emplace_back(partNumber, std::move(packet));
        }
    }
    // The kept packets stay in the order they were read, which the muxer needs within each stream.
    pending_ = std::move(later);
}

void PartWriter::writePacket(PartOutput& part, AVPacket& packet) {
    const AVStream& from = *input_->streams[packet.stream_index];
    // Settled before stream_index is overwritten with the output's number, after which the source
    // stream can no longer be told from the packet.
    const bool isVideo = packet.stream_index == videoStream_;
    // The shift is on the 90 kHz clock, so times go there and back: a picture shown at 903600 in a
    // part shifted by 900000 is shown at 3600.
    for (std::int64_t* time : {&packet.pts, &packet.dts}) {
        if (*time != AV_NOPTS_VALUE) {
            *time = av_rescale_q(*time, from.time_base, k90kHz) - part.shift;
            *time = av_rescale_q(*time, k90kHz, from.time_base);
        }
    }
    packet.stream_index = part.streamOf[isVideo ? 0 : 1];
    // The position in the film means nothing in the new file.
    packet.pos = -1;
    // The muxer may have set a time base of its own when the output was opened.
    av_packet_rescale_ts(&packet, from.time_base,
                         part.output->streams[packet.stream_index]->time_base);
    // libav takes over the packet's data and leaves it blank, so callers may drop it afterwards
    // but not read it.
    if (const int code = av_interleaved_write_frame(part.output.get(), &packet); code < 0) {
        writeFailure(part.path, code);
    }
}

} // namespace velmora::encoder::disc
