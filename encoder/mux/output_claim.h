#pragma once

#include "encoder/process_claim.h"

#include <string>

namespace velmora::encoder {

// Claims the output for this run; refuses (exit code 3) when another conversion is writing it.
// The output is known by its folder's device and inode and its file name, so two spellings of
// one folder meet. Held until the run has renamed or removed its temporary file.
ProcessClaim claimOutput(const std::string& outputPath);

// What names one output file in its claim and its temporary files: short, whatever the length of
// the name.
std::string outputNameDigest(const std::string& fileName);

} // namespace velmora::encoder
