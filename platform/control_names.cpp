#include "platform/control_names.h"

#include "resources/resources.h"

#include <algorithm>
#include <string_view>

namespace velmora {
namespace {

using res::ControlClass;
using res::ControlTemplate;

// A field's own row; a list's template height includes its dropped part.
constexpr int kRowHeight = 14;

bool isButtonClass(const ControlTemplate& control, DWORD type) {
    return control.windowClass == ControlClass::Button && (control.style & BS_TYPEMASK) == type;
}
bool isFrame(const ControlTemplate& control) {
    return isButtonClass(control, BS_GROUPBOX);
}
bool isTextStatic(const ControlTemplate& control) {
    return control.windowClass == ControlClass::Static &&
           (control.style & SS_TYPEMASK) != SS_ICON && !control.text.empty();
}
bool isLabel(const ControlTemplate& control) {
    return isTextStatic(control) || isButtonClass(control, BS_AUTOCHECKBOX);
}
bool namesItself(const ControlTemplate& control) {
    return control.windowClass == ControlClass::Button && !control.text.empty();
}

// "開始(&S)" → "開始", " 參數檔案" → "參數檔案", "寬度:" → "寬度", "A&&B" → "A&B".
std::string spoken(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 2, "(&") == 0 && i + 3 < text.size() && text[i + 3] == ')') {
            i += 3;
        } else if (text[i] == '&') {
            if (i + 1 < text.size() && text[i + 1] == '&') {
                out += '&';
                ++i;
            }
        } else {
            out += text[i];
        }
    }
    const auto trim = [&out](std::string_view suffix) {
        if (out.size() >= suffix.size() &&
            out.compare(out.size() - suffix.size(), suffix.size(), suffix) == 0) {
            out.erase(out.size() - suffix.size());
            return true;
        }
        return false;
    };
    while (trim(" ") || trim(":") || trim("：") || trim("\t")) {
    }
    const auto first = out.find_first_not_of(" \t");
    return first == std::string::npos ? std::string{} : out.substr(first);
}

int rowBottom(const ControlTemplate& control) {
    return control.y + std::min(control.cy, kRowHeight);
}
bool sameRow(const ControlTemplate& a, const ControlTemplate& b) {
    return a.y < rowBottom(b) && b.y < rowBottom(a);
}

// The innermost frame around a control's top left corner, or nothing.
const ControlTemplate* frameOf(const res::DialogTemplate& dialogTemplate,
                               const ControlTemplate& control) {
    const ControlTemplate* found = nullptr;
    for (const ControlTemplate& frame : dialogTemplate.controls) {
        const bool inside = isFrame(frame) && control.x >= frame.x &&
                            control.x < frame.x + frame.cx && control.y >= frame.y &&
                            control.y < frame.y + frame.cy;
        if (inside && (found == nullptr || frame.cx * frame.cy < found->cx * found->cy)) {
            found = &frame;
        }
    }
    return found;
}

// A text with another field after it on its row labels that field; it is no unit.
bool labelsFieldAfter(const res::DialogTemplate& dialogTemplate, const ControlTemplate& text,
                      const ControlTemplate& except) {
    for (const ControlTemplate& other : dialogTemplate.controls) {
        if (&other != &except && !isLabel(other) && !isFrame(other) &&
            other.windowClass != ControlClass::Static && sameRow(other, text) &&
            other.x >= text.x + text.cx &&
            frameOf(dialogTemplate, other) == frameOf(dialogTemplate, text)) {
            return true;
        }
    }
    return false;
}

enum class Side { Left, Right };

// The nearest label on the control's row, on one side of it, within its frame.
const ControlTemplate* besideOf(const res::DialogTemplate& dialogTemplate,
                                const ControlTemplate& control, Side side) {
    const ControlTemplate* frame = frameOf(dialogTemplate, control);
    const ControlTemplate* found = nullptr;
    for (const ControlTemplate& other : dialogTemplate.controls) {
        if (&other == &control || !isLabel(other) || !sameRow(other, control) ||
            frameOf(dialogTemplate, other) != frame) {
            continue;
        }
        if (side == Side::Left && other.x + other.cx <= control.x &&
            (found == nullptr || other.x + other.cx > found->x + found->cx)) {
            found = &other;
        }
        // A unit is a plain text, never a check box.
        if (side == Side::Right && isTextStatic(other) && other.x >= control.x + control.cx &&
            !labelsFieldAfter(dialogTemplate, other, control) &&
            (found == nullptr || other.x < found->x)) {
            found = &other;
        }
    }
    return found;
}

} // namespace

ControlName controlName(const res::DialogTemplate& dialogTemplate, std::size_t index) {
    const auto& controls = dialogTemplate.controls;
    if (index >= controls.size()) {
        return {};
    }
    const ControlTemplate& control = controls[index];
    if (namesItself(control) || isTextStatic(control)) {
        return {spoken(control.text), {}};
    }
    const ControlTemplate* unit = besideOf(dialogTemplate, control, Side::Right);
    if (const ControlTemplate* label = besideOf(dialogTemplate, control, Side::Left)) {
        return {spoken(label->text), unit != nullptr ? spoken(unit->text) : std::string{}};
    }
    if (unit != nullptr) {
        return {spoken(unit->text), {}};
    }
    if (index > 0 && isLabel(controls[index - 1])) {
        return {spoken(controls[index - 1].text), {}};
    }
    return {};
}

} // namespace velmora
