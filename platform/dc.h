#pragma once

#include "platform/api/win.h"

#include <memory>

class QPainter;

namespace velmora {

namespace res {
struct IconResource;
}

class CWnd;

using HICON = const res::IconResource*;

// A drawing surface for the duration of one paint.
class CDC {
public:
    explicit CDC(QPainter* painter) : painter_(painter) {}
    QPainter* GetSafeHdc() const { return painter_; }
    BOOL DrawIcon(int x, int y, HICON icon);
    // The dotted focus mark along the inside of the rectangle.
    void DrawFocusRect(const RECT* rect);

protected:
    QPainter* painter_;
};

// Paints a window; only valid while the window handles WM_PAINT.
class CPaintDC : public CDC {
public:
    explicit CPaintDC(CWnd* window);
    ~CPaintDC();
    CPaintDC(const CPaintDC&) = delete;
    CPaintDC& operator=(const CPaintDC&) = delete;

private:
    std::unique_ptr<QPainter> ownPainter_;
};

HICON LoadIcon(int resourceId);
int GetSystemMetrics(int index);

} // namespace velmora
