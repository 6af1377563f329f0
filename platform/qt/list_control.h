#pragma once

#include <QComboBox>

namespace velmora {

// A drop-down list that assistive tools know by its accessible name, as on the classic
// platform. Qt on Linux gives a list's current item as its name and expects a label
// relation instead, which a list labelled by a check box cannot have.
class ListControl : public QComboBox {
    Q_OBJECT

public:
    explicit ListControl(QWidget* parent);
};

// Makes assistive tools speak every ListControl by its name; needs a QApplication.
void installListControlAccessibility();

} // namespace velmora
