#pragma once

#include "encoder/cancel_token.h"
#include "encoder/libav/owners.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace velmora::encoder::disc {

enum class PictureType { Unknown, I, P, B };

// What the start codes in front of and in one coded picture say.
struct PictureHeaders {
    bool sequenceHeader = false;
    bool gopHeader = false;
    bool closedGop = false;
    PictureType type = PictureType::Unknown;
    int vbvBufferUnits = 0; // from the sequence header, 16 kbit units
};
PictureHeaders readPictureHeaders(std::span<const std::uint8_t> data);

// Whether each picture may begin a disc: a sequence header, a GOP header and an I-picture, in a
// group that references nothing before it (closed, or no B-picture before its first P-picture).
std::vector<bool> cleanStarts(std::span<const PictureHeaders> pictures);

// A place where a part may begin: the picture (in decoding order), the time from which the
// part is shown, and where the film's file reaches it.
struct CutPoint {
    std::size_t picture = 0;
    std::int64_t startTime = 0;  // 90 kHz, the earliest presentation from this picture on
    std::int64_t decodeTime = 0; // 90 kHz, the picture's own
    std::int64_t bytePos = 0;
};

// The first picture of each part after the first, so that no part exceeds maxPartBytes and the
// parts are about equally long; nothing when the film's groups are too long for that.
std::optional<std::vector<CutPoint>> chooseCuts(std::span<const CutPoint> points,
                                                std::int64_t totalBytes, std::int64_t maxPartBytes);

// One pass over a Video CD MPEG file: its pictures and where it can be cut.
struct FilmIndex {
    std::int64_t bytes = 0;
    std::vector<CutPoint> cutPoints; // every clean start but the first picture
    std::int64_t firstDts = 0;       // of video and audio, 90 kHz
    std::int64_t endTime = 0;        // when the last picture or sound ends, 90 kHz
    std::int64_t startTime = 0;      // when the first picture or sound starts, 90 kHz
    int vbvBufferUnits = 0;
    // Each picture's times, 90 kHz, in decoding order; filled in where the file has none.
    std::vector<std::int64_t> presentation;
    std::vector<std::int64_t> decoding;
};
using FractionCallback = std::function<void(double fraction)>;
FilmIndex indexFilm(const std::string& mpegPath, const FractionCallback& progress,
                    const CancelToken& cancel);

// Copies the film's packets, part by part, into Video CD MPEG files of their own: no picture or
// sound is coded again, every part starts at its cut, and each keeps its sound in step.
class PartWriter {
public:
    PartWriter(const std::string& mpegPath, const FilmIndex& index, std::vector<CutPoint> cuts,
               const CancelToken& cancel);
    ~PartWriter();
    PartWriter(const PartWriter&) = delete;
    PartWriter& operator=(const PartWriter&) = delete;

    // Writes the next part to `path`; the fraction is how far through the film it has read.
    void writeNext(const std::string& path, const FractionCallback& progress);

private:
    struct PartOutput;
    PartOutput openPart(const std::string& path);
    int addStream(AVFormatContext& output, int source);
    void writeReadAhead(PartOutput& part);
    void writePacket(PartOutput& part, AVPacket& packet);
    int partOf(AVPacket& packet);
    bool readPacket();

    const FilmIndex& index_;
    std::vector<CutPoint> cuts_;
    const CancelToken& cancel_;
    av::InputContext input_;
    int videoStream_ = -1;
    int audioStream_ = -1;
    std::size_t videoPackets_ = 0;
    int lastAudioPart_ = 0;
    int part_ = 0;
    std::deque<std::pair<int, av::Packet>> pending_;
    bool ended_ = false;
};

// The seconds from `from` to `to` on the 90 kHz clock.
double seconds90k(std::int64_t from, std::int64_t to);

} // namespace velmora::encoder::disc
