#pragma once

#include "platform/wnd.h"

namespace velmora {

namespace res {
struct BitmapResource;
}

// A button that draws one of up to four bitmaps, unscaled from its top left corner.
class CBitmapButton : public CWnd {
public:
    ~CBitmapButton() override;
    BOOL LoadBitmaps(const char* normal, const char* selected = nullptr,
                     const char* focused = nullptr, const char* disabled = nullptr);
    BOOL SubclassDlgItem(int id, CDialog* parent);
    void DrawItem(DRAWITEMSTRUCT* drawItem) override;

private:
    const res::BitmapResource* bitmap_ = nullptr;
    const res::BitmapResource* bitmapSel_ = nullptr;
    const res::BitmapResource* bitmapFocus_ = nullptr;
    const res::BitmapResource* bitmapDisabled_ = nullptr;
};

} // namespace velmora
