/*
 * Leaves all painting to the owner: each paint event hands its DrawItem a painter, the whole
 * widget's rectangle and the pressed, disabled and focus bits.
 */
#include "platform/qt/owner_draw_button.h"

#include "platform/dc.h"
#include "platform/wnd.h"

#include <QPainter>

namespace velmora {

void OwnerDrawButton::paintEvent(QPaintEvent*) {
    if (owner_ == nullptr) {
        return;
    }
    QPainter painter(this);
    CDC dc(&painter);
    DRAWITEMSTRUCT item;
    item.pDC = &dc;
    item.rcItem = RECT{0, 0, width(), height()};
    item.itemState = (isDown() ? ODS_SELECTED : 0U) | (isEnabled() ? 0U : ODS_DISABLED) |
                     (hasFocus() ? ODS_FOCUS : 0U);
    owner_->DrawItem(&item);
}

} // namespace velmora
