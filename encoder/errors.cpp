#include "encoder/errors.h"

namespace velmora::encoder {

const ExitCodeInfo& exitCodeInfo(ExitCode code) {
    for (const auto& info : kExitCodes) {
        if (info.code == code) {
            return info;
        }
    }
    return kExitCodes[static_cast<int>(ExitCode::Encode)];
}

} // namespace velmora::encoder
