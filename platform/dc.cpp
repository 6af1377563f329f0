#include "platform/dc.h"

#include "platform/qt/pixmap.h"
#include "platform/wnd.h"
#include "resources/resources.h"

#include <QApplication>
#include <QPainter>
#include <QWidget>

namespace velmora {

BOOL CDC::DrawIcon(int x, int y, HICON icon) {
    if (painter_ == nullptr || icon == nullptr || icon->images.empty()) {
        return FALSE;
    }
    painter_->drawPixmap(x, y, pixmapFromImage(icon->images.front()));
    return TRUE;
}

void CDC::DrawFocusRect(const RECT* rect) {
    if (painter_ == nullptr || rect == nullptr) {
        return;
    }
    // The classic mark: a dotted frame one pixel wide, in the inverse of the face colour,
    // the same in every style.
    const auto* widget = dynamic_cast<const QWidget*>(painter_->device());
    const QColor face =
        (widget != nullptr ? widget->palette() : QApplication::palette()).color(QPalette::Button);
    const QColor ink(face.red() ^ 0xFF, face.green() ^ 0xFF, face.blue() ^ 0xFF);
    const QRect r(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
    painter_->save();
    painter_->setPen(Qt::NoPen);
    painter_->setBrush(QBrush(ink, Qt::Dense4Pattern));
    painter_->setBrushOrigin(r.topLeft());
    painter_->drawRect(r.left(), r.top(), r.width(), 1);
    painter_->drawRect(r.left(), r.bottom(), r.width(), 1);
    painter_->drawRect(r.left(), r.top(), 1, r.height());
    painter_->drawRect(r.right(), r.top(), 1, r.height());
    painter_->restore();
}

CPaintDC::CPaintDC(CWnd* window)
    : CDC(nullptr), ownPainter_(std::make_unique<QPainter>(window->m_hWnd)) {
    painter_ = ownPainter_.get();
}

CPaintDC::~CPaintDC() = default;

HICON LoadIcon(int resourceId) {
    return res::findIcon(resourceId);
}

int GetSystemMetrics(int index) {
    switch (index) {
    case SM_CXICON:
    case SM_CYICON:
        return 32;
    default:
        return 0;
    }
}

} // namespace velmora
