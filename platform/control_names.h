#pragma once

#include <cstddef>
#include <string>

namespace velmora {

namespace res {
struct DialogTemplate;
}

// What assistive tools hear for a control, found from the template alone.
struct ControlName {
    std::string name;
    std::string description; // the unit beside a labelled field, else empty
};

// As on the classic platform: buttons, check boxes and frames by their own text; any other
// control by the label beside it on its left in the same frame, else by the unit beside
// it on its right, else by the label just before it in the template. Mnemonic marks,
// blanks and a closing colon are left out.
ControlName controlName(const res::DialogTemplate& dialogTemplate, std::size_t index);

} // namespace velmora
