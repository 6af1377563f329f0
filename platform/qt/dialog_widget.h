#pragma once

#include <QDialog>

namespace velmora {

class CDialog;

// The Qt window behind a dialog: hands keys, the close box, the window menu, drops and
// painting to the dialog's messages.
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
