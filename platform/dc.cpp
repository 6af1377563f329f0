#include "platform/dc.h"

#include "platform/qt/pixmap.h"
#include "platform/wnd.h"
#include "resources/resources.h"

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
