#include "encoder/errors.h"

#include "encoder/text_format.h"

namespace velmora::encoder {

const ExitCodeInfo& exitCodeInfo(ExitCode code) {
    for (const auto& info : kExitCodes) {
        if (info.code == code) {
            return info;
        }
    }
    return kExitCodes[static_cast<int>(ExitCode::Encode)];
}

Message cancelledMessage() {
    return {"已取消。", "cancelled."};
}

Message outputNotReplacedMessage(const std::string& outputPath, bool withOverwriteHint) {
    if (!withOverwriteHint) {
        return {format("輸出檔 {} 已存在：未取代。", outputPath),
                format("the output {} exists; not replaced.", outputPath)};
    }
    return {format("輸出檔 {} 已存在：未取代（可加上 --overwrite）。", outputPath),
            format("the output {} exists; not replaced (add --overwrite).", outputPath)};
}

void failCancelled() {
    fail(ExitCode::Cancelled, cancelledMessage());
}

} // namespace velmora::encoder
