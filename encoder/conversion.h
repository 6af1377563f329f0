#pragma once

#include "encoder/cancel_token.h"
#include "encoder/libav/log.h"
#include "encoder/process_claim.h"
#include "encoder/setup/options.h"
#include "encoder/setup/plan.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora::encoder {

struct Progress {
    std::int64_t frames = 0;      // pictures written
    std::int64_t totalFrames = 0; // estimate from the input's duration; 0 unknown
    double elapsedSeconds = 0;
};
using ProgressCallback = std::function<void(const Progress&)>;

struct Summary {
    std::string outputPath;
    std::int64_t bytes = 0;
    std::int64_t frames = 0;
    double seconds = 0; // duration of the output
    double averageKbits = 0;
    int inputErrors = 0;                   // skipped with -e
    std::vector<Message> firstInputErrors; // the first few of them, each with where it is
    int muxUnderflows = 0;                 // packets that reached the decoder late; should stay 0
    int encoderUnderflows = 0;             // pictures the encoder could not keep in the VBV buffer
    std::vector<Message> warnings;         // each names the option to change
};

struct InputFile; // the opened input: demuxer and decoders
class SubtitleBurner;

// One conversion, the stages wired together: the constructor reads the parameter file, opens
// and probes the input and plans every setting, so all refusals come before anything is
// written; run() writes.
class Conversion {
public:
    explicit Conversion(const Options& options);
    ~Conversion();
    Conversion(const Conversion&) = delete;
    Conversion& operator=(const Conversion&) = delete;

    const Plan& plan() const { return plan_; }
    const std::string& inputPath() const { return options_.inputPath; }
    const std::string& outputPath() const { return outputPath_; }

    Summary run(bool replaceExisting, const ProgressCallback& progress, const CancelToken& cancel);

private:
    Options options_;
    std::string outputPath_;
    std::unique_ptr<InputFile> input_;
    Plan plan_;
    std::unique_ptr<SubtitleBurner> subtitles_; // none when no subtitles are burned in
    std::optional<ProcessClaim> outputClaim_;   // run() lets go of it once the output is final
};

} // namespace velmora::encoder
