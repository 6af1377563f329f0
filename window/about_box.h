#pragma once

#include "platform/dialog.h"

namespace velmora {

// The About box (template 100): shown modally, centred, closed by its OK button.
class AboutBox : public CDialog {
public:
    explicit AboutBox(const Services& services);

protected:
    BOOL OnInitDialog() override;
};

} // namespace velmora
