#include "platform/bitmap_button.h"

#include "platform/dc.h"
#include "platform/dialog.h"
#include "platform/qt/owner_draw_button.h"
#include "platform/qt/pixmap.h"
#include "resources/resources.h"

#include <QPainter>

namespace velmora {

CBitmapButton::~CBitmapButton() = default;

BOOL CBitmapButton::LoadBitmaps(const char* normal, const char* selected, const char* focused,
                                const char* disabled) {
    const auto load = [](const char* name) {
        return name != nullptr ? res::findBitmap(name) : nullptr;
    };
    bitmap_ = load(normal);
    bitmapSel_ = load(selected);
    bitmapFocus_ = load(focused);
    bitmapDisabled_ = load(disabled);
    if (m_hWnd != nullptr) {
        m_hWnd->update();
    }
    return bitmap_ != nullptr ? TRUE : FALSE;
}

BOOL CBitmapButton::SubclassDlgItem(int id, CDialog* parent) {
    if (parent == nullptr || parent->GetDlgItem(id) == nullptr) {
        return FALSE;
    }
    auto* button = dynamic_cast<OwnerDrawButton*>(parent->GetDlgItem(id)->m_hWnd);
    if (button == nullptr) {
        return FALSE;
    }
    parent->attachControl(id, this);
    button->setOwner(this);
    return TRUE;
}

void CBitmapButton::DrawItem(DRAWITEMSTRUCT* drawItem) {
    // Missing state images fall back to the normal one.
    const res::BitmapResource* chosen = bitmap_;
    if ((drawItem->itemState & ODS_SELECTED) != 0 && bitmapSel_ != nullptr) {
        chosen = bitmapSel_;
    } else if ((drawItem->itemState & ODS_FOCUS) != 0 && bitmapFocus_ != nullptr) {
        chosen = bitmapFocus_;
    } else if ((drawItem->itemState & ODS_DISABLED) != 0 && bitmapDisabled_ != nullptr) {
        chosen = bitmapDisabled_;
    }
    QPainter* painter = drawItem->pDC != nullptr ? drawItem->pDC->GetSafeHdc() : nullptr;
    if (chosen == nullptr || painter == nullptr) {
        return;
    }
    const RECT& r = drawItem->rcItem;
    painter->save();
    painter->setClipRect(QRect(r.left, r.top, r.right - r.left, r.bottom - r.top));
    painter->drawPixmap(r.left, r.top, pixmapFromImage(chosen->image));
    painter->restore();
    // Without a focus image the focus would not show; the mark lies on the image's margin.
    if ((drawItem->itemState & ODS_FOCUS) != 0 && bitmapFocus_ == nullptr) {
        const RECT mark{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
        drawItem->pDC->DrawFocusRect(&mark);
    }
}

} // namespace velmora
