#pragma once

#include "platform/api/win.h"

#include <string>
#include <vector>

namespace velmora {

struct MenuItem {
    UINT flags;
    UINT id;
    std::string text;
};

// A menu as a list of items; the dialog turns the system menu into a pop-up on demand.
class CMenu {
public:
    BOOL AppendMenu(UINT flags, UINT_PTR id = 0, const char* text = nullptr);
    int GetMenuItemCount() const { return static_cast<int>(items_.size()); }
    // 0 for a separator, like the classic call.
    UINT GetMenuItemID(int position) const;
    std::string GetMenuString(int position) const;
    UINT GetMenuState(int position) const;
    void EnableMenuItem(UINT id, UINT enable);
    const std::vector<MenuItem>& items() const { return items_; }
    void RemoveAll() { items_.clear(); }

private:
    std::vector<MenuItem> items_;
};

} // namespace velmora
