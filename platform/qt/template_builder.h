#pragma once

#include "platform/api/win.h"

#include <QWidget>
#include <functional>
#include <map>

namespace velmora {

namespace res {
struct DialogTemplate;
}

// Called when the user acts on a control: its number and the notification code.
using ControlNotify = std::function<void(int id, UINT code)>;

// The window flags that a template's style asks for.
Qt::WindowFlags windowFlagsOf(const res::DialogTemplate& dialogTemplate);

// Caption, font, size, position and drop acceptance of the window itself.
void applyTemplate(QWidget& window, const res::DialogTemplate& dialogTemplate);

// Builds the template's controls in the window, in template order, which is the tab
// order; returns the numbered ones by number (the first of a number wins).
std::map<int, QWidget*> buildControls(QWidget& window, const res::DialogTemplate& dialogTemplate,
                                      const ControlNotify& notify);

} // namespace velmora
