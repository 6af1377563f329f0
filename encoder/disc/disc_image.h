#pragma once

#include "encoder/cancel_token.h"
#include "encoder/disc/album_layout.h"
#include "encoder/disc/disc_layout.h"
#include "encoder/message.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace velmora::encoder::disc {

// Several finished Video CD films, in play order, on one disc or a set: each film a track with
// chapters, and a menu on each disc that holds two or more.
struct AlbumRequest {
    std::vector<std::string> films;
    std::string name; // the images' path without .cue/.bin
    int minutes = kDefaultDiscMinutes;
    bool overwrite = false;
    double chapterMinutes = kDefaultChapterMinutes;
    bool menu = true;
};

struct DiscProgress {
    double fraction = 0; // of the whole step
    Message line;        // what it is doing now
};
using DiscProgressCallback = std::function<void(const DiscProgress&)>;
// Asked once with every existing file the images would replace; true replaces them all.
using ConfirmReplaceFiles = std::function<bool(const std::vector<std::string>& existing)>;

struct DiscImage {
    ImageFiles files;
    double seconds = 0;
    std::int64_t bytes = 0; // of the bin
    std::int64_t sectors = 0;
};

struct DiscResult {
    int minutes = kDefaultDiscMinutes;
    std::vector<DiscImage> images;
    std::vector<Message> warnings; // vcdimager's, in our words
};

// Refuses, as a usage error, an output whose images no cue sheet could name, before anything
// is written.
void requireImageName(const std::string& mpegPath);

// Refuses, as a usage error naming the file and the reason, before anything is written: a
// missing film, one that is not a Video CD stream, PAL and NTSC films together, an image name
// no cue sheet can hold. Returns whether the films are PAL.
bool checkAlbum(const AlbumRequest& request);
// Makes the images; nothing is replaced unless `overwrite` or the question allows it, and a
// failure or a cancel leaves no image behind. Throws EncoderError: Output for what cannot be
// made or written, Cancelled for a cancel or a declined question.
DiscResult makeAlbum(const AlbumRequest& request, const DiscProgressCallback& progress,
                     const ConfirmReplaceFiles& confirmReplace, const CancelToken& cancel);

// The result for the user: how many discs, then each image's name, length and size.
std::vector<Message> discResultMessages(const DiscResult& result);
// "The film needs N discs of M minutes", or fits one.
Message discsNeededMessage(std::size_t discs, int minutes);
// The films of a disc set to be: how many, their length together and the discs they take.
Message filmsLengthMessage(std::size_t films, std::int64_t mpegBytes, std::size_t discs,
                           int minutes);
// How to burn the images with the tools a Debian desktop has.
Message burnMessage(const DiscResult& result);
// The terminal's progress line of the step.
std::string discProgressLine(const DiscProgress& progress);

} // namespace velmora::encoder::disc
