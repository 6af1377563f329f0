#pragma once

#include "encoder/cancel_token.h"
#include "encoder/message.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::encoder::disc {

// One image for vcdimager to make: a Video CD 2.0 of one MPEG file.
struct ImagerJob {
    std::string mpeg;
    std::string cue;
    std::string bin;
    std::string label;
    std::int64_t expectedBinBytes = 0; // for the progress only
    // Of a film cut across discs: the album and this disc's place in it (1-based).
    std::string album;
    int volume = 1;
    int volumes = 1;
};

// Runs vcdimager (found on PATH, started without a shell) and returns its warnings in our
// words. The fraction follows the image's growth. A failure, a warning that the image lacks
// part of the film, or a missing vcdimager throws EncoderError(Output); a cancel stops it.
std::vector<Message> runVcdimager(const ImagerJob& job, const std::function<void(double)>& progress,
                                  const CancelToken& cancel);

// An image a tool writes, watched for the progress: the fraction of `expectedBytes` written.
struct ImageGrowth {
    std::string file;
    std::int64_t expectedBytes = 0;
    std::function<void(double)> progress;
};

// Runs one of vcdimager's tools (found on PATH, started without a shell) with its output and
// errors caught, telling the image's growth about ten times a second; returns what it printed.
// A missing tool or a failure throws EncoderError(Output); a cancel ends it.
std::string runTool(const std::string& name, std::vector<std::string> arguments,
                    const ImageGrowth& growth, const CancelToken& cancel);

// The size of the file at `path`; 0 when it cannot be read.
std::int64_t fileSize(const std::string& path);

// vcdimager's or vcdxbuild's warnings in our words, each once; one that loses part of a film
// throws EncoderError(Output).
std::vector<Message> imagerWarnings(const std::string& output);

// What one of vcdimager's warning lines ("++ WARN: ...", without the prefix) means, for the
// user; lines we do not know are passed on with vcdimager's own words.
struct ImagerWarning {
    Message message;
    bool losesFilm = false; // the image would lack part of the film
};
ImagerWarning imagerWarning(std::string_view line);

} // namespace velmora::encoder::disc
