#pragma once

#include <QAbstractButton>

namespace velmora {

class CWnd;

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

} // namespace velmora
