#include "platform/message_map.h"

namespace velmora {

const MessageEntry* findMessageEntry(std::span<const MessageEntry> map, UINT message,
                                     WPARAM wParam) {
    for (const MessageEntry& entry : map) {
        if (entry.message != message) {
            continue;
        }
        if (message == WM_COMMAND &&
            (entry.code != HIWORD(wParam) || entry.id != static_cast<int>(LOWORD(wParam)))) {
            continue;
        }
        return &entry;
    }
    return nullptr;
}

} // namespace velmora
