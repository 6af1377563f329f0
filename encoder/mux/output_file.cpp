#include "encoder/mux/output_file.h"

#include "core/encoder_contract.h"
#include "encoder/errors.h"
#include "encoder/libav/errors.h"
#include "encoder/mux/output_claim.h"
#include "encoder/text_format.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

extern "C" {
#include <libavutil/error.h>
}
#include <sys/stat.h>
#include <unistd.h>

namespace velmora::encoder {
namespace {

constexpr mode_t kCreateMode = 0666; // as any new file: the umask decides

mode_t currentUmask() {
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

constexpr std::string_view kUniqueSuffix = "XXXXXX"; // what mkstemp fills in

// Hidden, and named after the output, so that a later run on the same output can tell its
// leftovers from everything else in the folder.
std::string temporaryPrefix(const std::string& outputPath) {
    return ".velmora-" + outputNameDigest(std::filesystem::path(outputPath).filename().string()) +
           "-";
}

} // namespace

std::string folderOf(const std::string& path) {
    const auto parent = std::filesystem::path(path).parent_path();
    return parent.empty() ? std::string(".") : parent.string();
}

Message writeErrorMessage(int code) {
    if (code == AVERROR(EACCES) || code == AVERROR(EPERM)) {
        return {"沒有寫入權限", "no permission to write"};
    }
    return av::errorMessage(code);
}

std::string resolveOutputPath(const std::string& inputPath, const std::string& outputPath) {
    return outputPath.empty() ? velmora::contract::deriveOutputPath(inputPath) : outputPath;
}

void checkOutputIsNotInput(const std::string& inputPath, const std::string& outputPath) {
    struct stat out {};
    if (stat(outputPath.c_str(), &out) != 0) {
        return;
    }
    if (S_ISDIR(out.st_mode)) {
        fail(ExitCode::Output, format("輸出 {} 是資料夾：請指定檔名。", outputPath),
             format("the output {} is a folder; name a file.", outputPath));
    }
    struct stat in {};
    if (stat(inputPath.c_str(), &in) == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino) {
        fail(ExitCode::Output, format("輸出檔 {} 就是輸入檔：請指定另一個輸出檔名。", outputPath),
             format("the output {} is the input file itself; choose another output name.",
                    outputPath));
    }
}

bool outputExists(const std::string& outputPath) {
    struct stat st {};
    return lstat(outputPath.c_str(), &st) == 0;
}

void removeLeftTemporaries(const std::string& outputPath) {
    const std::string prefix = temporaryPrefix(outputPath);
    // Best effort: a folder that cannot be listed only keeps its leftovers.
    std::error_code error;
    std::error_code entryError;
    for (std::filesystem::directory_iterator it(folderOf(outputPath), error), end;
         !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        // Only plain files, never what a link points at.
        if (name.size() == prefix.size() + kUniqueSuffix.size() && name.starts_with(prefix) &&
            it->is_regular_file(entryError) && !it->is_symlink(entryError)) {
            unlink(it->path().c_str());
        }
    }
}

namespace {
// The temporary file of the running conversion, for the signal handler; one run per process.
char gSignalTemporary[4096];
std::atomic<bool> gSignalTemporaryArmed{false};
} // namespace

void removeTemporaryOnSignal() {
    if (gSignalTemporaryArmed.load()) {
        unlink(gSignalTemporary);
    }
}

TemporaryOutput::TemporaryOutput(std::string outputPath) : outputPath_(std::move(outputPath)) {
    // A short name, so an output name as long as the file system allows still has a temporary
    // beside it; beside it, so the final rename stays on one file system.
    std::string pattern = (std::filesystem::path(folderOf(outputPath_)) /
                           (temporaryPrefix(outputPath_) + std::string(kUniqueSuffix)))
                              .string();
    const int fd = mkstemp(pattern.data());
    if (fd < 0) {
        const int error = errno;
        const Message reason = writeErrorMessage(AVERROR(error));
        fail(ExitCode::Output,
             format("無法在資料夾 {} 建立輸出檔：{}。", folderOf(outputPath_), reason.chinese),
             format("cannot create the output in the folder {}: {}.", folderOf(outputPath_),
                    reason.english));
    }
    // The final file gets the permissions of any new file, not mkstemp's private ones.
    fchmod(fd, kCreateMode & ~currentUmask());
    close(fd);
    temporaryPath_ = pattern;
    if (temporaryPath_.size() < sizeof gSignalTemporary) {
        std::memcpy(gSignalTemporary, temporaryPath_.c_str(), temporaryPath_.size() + 1);
        gSignalTemporaryArmed.store(true);
    }
}

TemporaryOutput::~TemporaryOutput() {
    gSignalTemporaryArmed.store(false);
    if (!committed_) {
        std::remove(temporaryPath_.c_str());
    }
}

void TemporaryOutput::commit(bool replaceExisting) {
    const char* from = temporaryPath_.c_str();
    const char* to = outputPath_.c_str();
    int rc = 0;
    if (replaceExisting) {
        rc = std::rename(from, to);
    } else {
        // The rename itself refuses an existing output, so another encoder finishing between a
        // check and a plain rename is never overwritten; filesystems without it get the check.
        rc = renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
        const bool unsupported = rc != 0 && (errno == EINVAL || errno == ENOSYS);
        if ((rc != 0 && errno == EEXIST) || (unsupported && outputExists(outputPath_))) {
            fail(ExitCode::Output, outputNotReplacedMessage(outputPath_));
        }
        if (unsupported) {
            rc = std::rename(from, to);
        }
    }
    if (rc != 0) {
        const int error = errno;
        const Message reason = writeErrorMessage(AVERROR(error));
        fail(ExitCode::Output, format("無法寫入輸出檔 {}：{}。", outputPath_, reason.chinese),
             format("cannot write the output {}: {}.", outputPath_, reason.english));
    }
    committed_ = true;
    gSignalTemporaryArmed.store(false);
}

} // namespace velmora::encoder
