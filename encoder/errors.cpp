#include "encoder/errors.h"

#include "encoder/text_format.h"

namespace velmora::encoder {

Message cancelledMessage() {
    return {"已取消。", "cancelled."};
}

Message outputNotReplacedMessage(const std::string& outputPath) {
    return {format("輸出檔 {} 已存在：未取代（可加上 --overwrite）。", outputPath),
            format("the output {} exists; not replaced (add --overwrite).", outputPath)};
}

Message outputKeptMessage(const std::string& outputPath) {
    return {format("已取消：保留了原有的輸出檔 {}。", outputPath),
            format("cancelled: the existing output {} was kept.", outputPath)};
}

void failCancelled() {
    fail(ExitCode::Cancelled, cancelledMessage());
}

} // namespace velmora::encoder
