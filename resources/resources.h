#pragma once

#include "platform/api/win.h"

#include <cstdint>
#include <span>
#include <string_view>

// Dialog templates, strings, list contents and images, as plain data. The dialog layer
// builds its windows from these at run time.
namespace velmora::res {

// Window classes of the template's controls.
enum class ControlClass { Button, Edit, Static, ComboBox };

struct ControlTemplate {
    int id;
    ControlClass windowClass;
    std::string_view text; // UTF-8
    int x, y, cx, cy;      // dialog units
    std::uint32_t style;
    int imageId = 0; // icon shown by an SS_ICON static
};

// The initial items of one list, added in order when the dialog initialises.
struct ListContents {
    int controlId;
    std::span<const std::string_view> items;
};

struct DialogTemplate {
    int id;
    std::string_view caption;
    std::string_view fontFamily;
    int fontPointSize;
    int x, y, cx, cy; // dialog units
    std::uint32_t style;
    std::uint32_t exStyle;
    std::span<const ControlTemplate> controls; // template order = tab order
    std::span<const ListContents> lists;
};

// An image as XPM text, the form both the icons and the bitmaps are drawn in.
struct Image {
    int width, height;
    std::span<const char* const> xpm;
};

struct IconResource {
    int id;
    std::span<const Image> images; // largest first
};

struct BitmapResource {
    std::string_view name;
    Image image;
};

// Lookups; nullptr or empty when the resource does not exist.
const DialogTemplate* findDialogTemplate(int id);
std::string_view loadString(int id);
const IconResource* findIcon(int id);
// Bitmap names compare without regard to case, as resource names always have.
const BitmapResource* findBitmap(std::string_view name);

} // namespace velmora::res
