#include "window/about_box.h"

#include "resources/resource_ids.h"

namespace velmora {

// No parent: the dialog layer makes the running converter window its owner.
AboutBox::AboutBox(const Services& services) : CDialog(res::kAboutDialog, nullptr, services) {}

BOOL AboutBox::OnInitDialog() {
    CDialog::OnInitDialog();
    CenterWindow();
    return TRUE;
}

} // namespace velmora
