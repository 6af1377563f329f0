#pragma once

// The Qt side of the dialog layer: the widgets a template turns into.

#include "platform/dialog.h"

#include <QAbstractButton>
#include <QDialog>
#include <QFont>
#include <QPixmap>
#include <QString>
#include <string_view>

namespace velmora {

namespace res {
struct Image;
}

// The family fontconfig chooses for a requested face: the face itself when installed,
// else a Ming (serif) face for Traditional Chinese.
QString resolveFontFamily(std::string_view requested);
QFont dialogFont(const res::DialogTemplate& dialogTemplate);

// Dialog units to pixels, from the dialog font as the classic dialog manager does it.
struct DialogBaseUnits {
    int x; // average width of the 52 Latin letters
    int y; // font height
    int toPixelsX(int units) const { return (units * x + 2) / 4; }
    int toPixelsY(int units) const { return (units * y + 4) / 8; }
};
DialogBaseUnits dialogBaseUnits(const QFont& font);

QPixmap pixmapFromImage(const res::Image& image);

// A button whose owner paints it.
class OwnerDrawButton : public QAbstractButton {
public:
    explicit OwnerDrawButton(QWidget* parent) : QAbstractButton(parent) {}
    void setOwner(CWnd* owner) {
        owner_ = owner;
        update();
    }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CWnd* owner_ = nullptr;
};

class DialogWidget : public QDialog {
public:
    DialogWidget(CDialog& dialog, QWidget* owner, Qt::WindowFlags flags);
    // Opens the window menu at a global position.
    void showSystemMenu(const QPoint& globalPosition);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    CDialog& dialog_;
};

} // namespace velmora
