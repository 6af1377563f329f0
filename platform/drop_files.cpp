#include "platform/drop_files.h"

namespace velmora {

UINT DragQueryFile(HDROP drop, UINT index, std::string* name) {
    if (drop == nullptr) {
        return 0;
    }
    if (index == 0xFFFFFFFF) {
        return static_cast<UINT>(drop->files.size());
    }
    if (index >= drop->files.size()) {
        return 0;
    }
    if (name != nullptr) {
        *name = drop->files[index];
    }
    return static_cast<UINT>(drop->files[index].size());
}

void DragFinish(HDROP drop) {
    if (drop != nullptr) {
        drop->files.clear();
        drop->released = true;
    }
}

} // namespace velmora
