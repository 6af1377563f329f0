#pragma once

#include <cstdint>
#include <span>
#include <string_view>

// Dialog templates, strings, list contents and images, as plain data. The dialog layer
// builds its windows from these at run time.
namespace velmora::res {

// Window classes of the template's controls.
enum class ControlClass { Button, Edit, Static, ComboBox };

// Window and control style bits, with the values the templates were written in.
inline constexpr std::uint32_t WS_POPUP = 0x80000000;
inline constexpr std::uint32_t WS_CHILD = 0x40000000;
inline constexpr std::uint32_t WS_VISIBLE = 0x10000000;
inline constexpr std::uint32_t WS_DISABLED = 0x08000000;
inline constexpr std::uint32_t WS_CAPTION = 0x00C00000;
inline constexpr std::uint32_t WS_BORDER = 0x00800000;
inline constexpr std::uint32_t WS_VSCROLL = 0x00200000;
inline constexpr std::uint32_t WS_SYSMENU = 0x00080000;
inline constexpr std::uint32_t WS_GROUP = 0x00020000;
inline constexpr std::uint32_t WS_MINIMIZEBOX = 0x00020000; // on windows, not controls
inline constexpr std::uint32_t WS_TABSTOP = 0x00010000;
inline constexpr std::uint32_t DS_MODALFRAME = 0x80;
inline constexpr std::uint32_t DS_SETFONT = 0x40;
inline constexpr std::uint32_t WS_EX_ACCEPTFILES = 0x10;

inline constexpr std::uint32_t BS_DEFPUSHBUTTON = 0x1;
inline constexpr std::uint32_t BS_AUTOCHECKBOX = 0x3;
inline constexpr std::uint32_t BS_GROUPBOX = 0x7;
inline constexpr std::uint32_t BS_OWNERDRAW = 0xB;
inline constexpr std::uint32_t BS_TYPEMASK = 0xF;
inline constexpr std::uint32_t SS_CENTER = 0x1;
inline constexpr std::uint32_t SS_RIGHT = 0x2;
inline constexpr std::uint32_t SS_ICON = 0x3;
inline constexpr std::uint32_t SS_TYPEMASK = 0x1F;
inline constexpr std::uint32_t CBS_DROPDOWNLIST = 0x3;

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
