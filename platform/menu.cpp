#include "platform/menu.h"

namespace velmora {

BOOL CMenu::AppendMenu(UINT flags, UINT_PTR id, const char* text) {
    items_.push_back(MenuItem{flags, (flags & MF_SEPARATOR) != 0 ? 0 : static_cast<UINT>(id),
                              text != nullptr ? std::string(text) : std::string{}});
    return TRUE;
}

UINT CMenu::GetMenuItemID(int position) const {
    if (position < 0 || position >= GetMenuItemCount()) {
        return static_cast<UINT>(-1);
    }
    return items_[static_cast<std::size_t>(position)].id;
}

std::string CMenu::GetMenuString(int position) const {
    if (position < 0 || position >= GetMenuItemCount()) {
        return {};
    }
    return items_[static_cast<std::size_t>(position)].text;
}

UINT CMenu::GetMenuState(int position) const {
    if (position < 0 || position >= GetMenuItemCount()) {
        return static_cast<UINT>(-1);
    }
    return items_[static_cast<std::size_t>(position)].flags;
}

void CMenu::EnableMenuItem(UINT id, UINT enable) {
    for (auto& item : items_) {
        if ((item.flags & MF_SEPARATOR) == 0 && item.id == id) {
            item.flags = (item.flags & ~(MF_GRAYED | MF_DISABLED)) | enable;
        }
    }
}

} // namespace velmora
