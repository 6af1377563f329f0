#include "encoder/mux/output_claim.h"

#include "encoder/errors.h"
#include "encoder/libav/owners.h"
#include "encoder/mux/output_file.h"
#include "encoder/text_format.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <iomanip>
#include <sstream>
#include <sys/stat.h>

namespace velmora::encoder {
namespace {

constexpr int kDigestBits = 256;
constexpr std::size_t kNameDigestBytes = 16; // enough to tell file names apart

} // namespace

// A file name may be longer than the abstract namespace allows, so the claim carries a digest.
std::string outputNameDigest(const std::string& text) {
    const av::Sha sha(av_sha_alloc());
    std::array<std::uint8_t, kDigestBits / 8> digest{};
    if (sha == nullptr || av_sha_init(sha.get(), kDigestBits) < 0) {
        return text.substr(0, 2 * kNameDigestBytes);
    }
    av_sha_update(sha.get(), reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    av_sha_final(sha.get(), digest.data());
    std::ostringstream hex;
    hex << std::hex << std::setfill('0');
    for (std::size_t i = 0; i < kNameDigestBytes; ++i) {
        hex << std::setw(2) << static_cast<int>(digest[i]);
    }
    return hex.str();
}

ProcessClaim claimOutput(const std::string& outputPath) {
    struct stat folder {};
    if (stat(folderOf(outputPath).c_str(), &folder) != 0) {
        // No folder, no output to share: creating the temporary file reports it.
        return ProcessClaim::none();
    }
    std::ostringstream name;
    name << "velmora1/output/" << std::hex << folder.st_dev << ':' << folder.st_ino << '/'
         << outputNameDigest(std::filesystem::path(outputPath).filename().string());
    std::optional<ProcessClaim> claim = ProcessClaim::tryClaim(name.str());
    if (!claim) {
        fail(ExitCode::Output,
             format("另一個轉換正在寫入輸出檔 {}：請等它完成，或選另一個輸出檔名。", outputPath),
             format("another conversion is writing the output {}; wait for it to finish or "
                    "choose another name.",
                    outputPath));
    }
    return std::move(*claim);
}

} // namespace velmora::encoder
