#pragma once

#include "encoder/message.h"

#include <string>

namespace velmora::encoder {

// The output path to use: the given one, or one derived from the input when it is empty.
std::string resolveOutputPath(const std::string& inputPath, const std::string& outputPath);

// Refuses an output that is the input itself (same device and inode, so links count too) or
// a folder.
void checkOutputIsNotInput(const std::string& inputPath, const std::string& outputPath);

bool outputExists(const std::string& outputPath);

// The folder a file is in: "." for a bare name.
std::string folderOf(const std::string& path);

// Removes the temporary files of earlier runs on this output that were killed before they could
// clean up (SIGKILL, a power cut). Only for a run that holds the output's claim, which proves no
// live run is writing them.
void removeLeftTemporaries(const std::string& outputPath);

// A temporary file beside the output that becomes the output only through commit(); in every
// other case (error, cancel, exception) it is removed.
class TemporaryOutput {
public:
    explicit TemporaryOutput(std::string outputPath);
    TemporaryOutput(const TemporaryOutput&) = delete;
    TemporaryOutput& operator=(const TemporaryOutput&) = delete;
    ~TemporaryOutput();

    const std::string& path() const { return temporaryPath_; }
    // Renames the temporary file over the output; refuses if the output appeared meanwhile
    // and replacing was not allowed.
    void commit(bool replaceExisting);

private:
    std::string outputPath_;
    std::string temporaryPath_;
    bool committed_ = false;
};

// Why a write failed (an AVERROR code): the general words, but a missing permission is the
// permission to write.
Message writeErrorMessage(int code);

// Removes the temporary file of a run stopped by a signal; safe to call from a handler.
void removeTemporaryOnSignal();

} // namespace velmora::encoder
