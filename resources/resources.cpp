/*
 * Holds the dialog templates, list items, icons, bitmaps and strings as constant tables and finds
 * them by number or name. The tables build on each other: control and list rows go into the
 * templates, XPM pictures into images and those into icon and bitmap entries. The default bitrate
 * items are worked out at compile time from AudioBitrateTable, so the texts cannot drift from the
 * numbers. The lookups at the end return pointers or views into tables that last as long as the
 * program, and null or an empty view for an unknown key.
 */
#include "resources/resources.h"

#include "core/conversion_settings.h"
#include "resources/resource_ids.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace velmora::res {
namespace {

using C = ControlClass;

// The high half of a style holds bits common to all windows: 0x50000000 is WS_CHILD with
// WS_VISIBLE, 0x00010000 is WS_TABSTOP. The low half depends on the control's class, so 3 means an
// automatic check box for a button, a drop-down list for a combo box and an icon for a static.
constexpr std::uint32_t kEdit = 0x50810080;        // border, horizontal scroll, tab stop
constexpr std::uint32_t kCheck = 0x50010003;       // automatic check box, tab stop
constexpr std::uint32_t kDropList = 0x50210003;    // drop-down list, vertical scroll bar
constexpr std::uint32_t kPush = 0x50010000;        // push button, tab stop
constexpr std::uint32_t kDefPush = 0x50010001;     // default push button, tab stop
constexpr std::uint32_t kOwnerDraw = 0x5001000B;   // owner-drawn button, tab stop
constexpr std::uint32_t kStatic = 0x50020000;      // left-aligned static, starts a group
constexpr std::uint32_t kStaticRight = 0x50020002; // right-aligned static
constexpr std::uint32_t kStaticCenter = 0x50020001;
// It has no tab stop bit, so the template builder gives it no keyboard focus.
constexpr std::uint32_t kFrame = 0x50000007; // group box
// Icon static; the builder makes it 32 by 32 pixels whatever size its row gives.
constexpr std::uint32_t kIcon = 0x50000003;

// Each row gives number, class, text, x, y, width, height and style, with positions and sizes in
// dialog units. Tab follows the order of the rows, from the start button to the defaults button,
// so moving a row moves its place in that order. Frames may stand anywhere, as the builder lowers
// them beneath the rest. A list's height includes its dropped part: of the 64 units of
// kFrameRateList the closed field takes at most 14.
constexpr std::array kConverterControls{
    ControlTemplate{kStartButton, C::Button, "開始(&S)", 23, 207, 58, 14, kDefPush},
    ControlTemplate{kExitButton, C::Button, "離開(&E)", 206, 207, 58, 14, kPush},
    ControlTemplate{kAboutButton, C::Button, "關於(&A)", 145, 207, 58, 14, kPush},
    ControlTemplate{kInputPathEdit, C::Edit, "", 62, 16, 76, 12, kEdit},
    ControlTemplate{kBrowseButton, C::Button, "瀏覽", 48, 16, 13, 13, kOwnerDraw},
    ControlTemplate{kOutputPathEdit, C::Edit, "", 198, 16, 76, 12, kEdit},
    ControlTemplate{kNoNumber, C::Static, "輸出 MPEG:", 143, 18, 51, 11, kStaticRight},
    ControlTemplate{kNoNumber, C::Static, "輸入 AVI:", 9, 18, 34, 11, kStaticRight},
    ControlTemplate{kNoNumber, C::Button, "檔案名稱", 5, 4, 276, 44, kFrame},
    ControlTemplate{kIgnoreAviErrorsCheck, C::Button, " 忽略 AVI 檔案錯誤", 13, 34, 88, 9, kCheck},
    ControlTemplate{kNoNumber, C::Button, "視訊串流", 5, 51, 145, 79, kFrame},
    ControlTemplate{kVideoOnlyCheck, C::Button, " 只有製造 MPEG 視訊 (不含音訊)", 15, 68, 130, 11,
                    kCheck},
    ControlTemplate{kForceFrameRateCheck, C::Button, " 強迫框頁率:", 15, 82, 73, 11,
                    kCheck | WS_DISABLED},
    ControlTemplate{kFrameRateList, C::ComboBox, "", 98, 81, 42, 64, kDropList | WS_DISABLED},
    ControlTemplate{kClipVideoCheck, C::Button, " 剪短視訊到", 15, 96, 59, 11, kCheck},
    ControlTemplate{kNoNumber, C::Static, "寬度:", 78, 98, 22, 8, kStatic},
    ControlTemplate{kNoNumber, C::Static, "高度:", 78, 113, 22, 8, kStatic},
    ControlTemplate{kClipWidthEdit, C::Edit, "", 103, 96, 38, 12, kEdit | WS_DISABLED},
    ControlTemplate{kClipHeightEdit, C::Edit, "", 103, 111, 38, 12, kEdit | WS_DISABLED},
    ControlTemplate{kNoNumber, C::Button, "音訊串流", 157, 51, 124, 79, kFrame},
    ControlTemplate{kAudioLayerList, C::ComboBox, "", 194, 65, 50, 49, kDropList},
    ControlTemplate{kNoNumber, C::Static, "位元率:", 165, 84, 26, 10, kStatic},
    ControlTemplate{kAudioBitrateList, C::ComboBox, "", 194, 82, 50, 49, kDropList},
    ControlTemplate{kNoNumber, C::Static, "方式:", 165, 67, 25, 10, kStatic},
    ControlTemplate{kNoNumber, C::Static, "kbits/秒", 247, 84, 25, 10, kStatic},
    ControlTemplate{kForceStereoCheck, C::Button, " 強制立體聲編碼", 165, 102, 72, 10, kCheck},
    ControlTemplate{kNoNumber, C::Button, "系統串流", 5, 133, 145, 69, kFrame},
    ControlTemplate{kNoNumber, C::Static, "位元率:", 15, 149, 26, 10, kStatic},
    ControlTemplate{kSystemKbitsEdit, C::Edit, "", 44, 147, 48, 12, kEdit},
    ControlTemplate{kNoNumber, C::Static, "kbits/秒", 94, 149, 25, 10, kStatic},
    ControlTemplate{kSystemKbytesEdit, C::Edit, "", 44, 163, 48, 12, kEdit},
    ControlTemplate{kNoNumber, C::Static, "kbytes/秒", 94, 166, 31, 10, kStatic},
    ControlTemplate{kVideoCdCheck, C::Button, " 建立一個 MPEG 視訊光碟檔案", 15, 182, 121, 11,
                    kCheck},
    ControlTemplate{kNoNumber, C::Button, "更多詳細資料", 157, 133, 124, 69, kFrame},
    ControlTemplate{kNoNumber, C::Static, "vbv 緩衝區大小:", 165, 144, 58, 10, kStatic},
    ControlTemplate{kNoNumber, C::Static, "搜尋動作階級:", 165, 158, 52, 10, kStatic},
    ControlTemplate{kParameterFileCheck, C::Button, " 參數檔案", 165, 171, 63, 10, kCheck},
    ControlTemplate{kParameterFileEdit, C::Edit, "", 177, 184, 75, 12, kEdit | WS_DISABLED},
    ControlTemplate{kVbvBufferSizeEdit, C::Edit, "", 254, 142, 21, 12, kEdit},
    ControlTemplate{kMotionSearchLevelEdit, C::Edit, "", 254, 156, 21, 12, kEdit},
    ControlTemplate{kDefaultsButton, C::Button, "預設值(&D)", 84, 207, 58, 14, kPush},
};

// A list item is text; the bitrate list starts as the default layer's row in decimal.
using Digits = std::array<char, 12>;
// Writes a number as decimal text at compile time. The digits come out lowest first, so 224 is
// stored as 4, 2, 2 and then reversed. The value must not be negative, since '0' plus a negative
// remainder is no digit. The largest int32_t has ten digits, which leaves two of the twelve
// characters free.
constexpr Digits decimal(std::int32_t value) {
    // Filled with nulls, so whatever follows the last digit ends the text.
    Digits text{};
    std::size_t length = 0;
    // The body runs before the test, so that 0 still gives one digit.
    do {
        text[length++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    // Only the digits are reversed; with the whole array, the nulls would come first and the text
    // would read as empty.
    std::reverse(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(length));
    return text;
}
// Kept as a constant of its own because the string views made from it below point into its
// characters.
constexpr auto kDefaultLayerDigits = [] {
    std::array<Digits, kAudioBitratesPerLayer> row{};
    // This runs at compile time, so an index outside the table, or a row longer than
    // kAudioBitratesPerLayer, stops the build.
    const auto& rates = AudioBitrateTable[static_cast<std::size_t>(kDefaultAudioLayerIndex)];
    std::transform(rates.begin(), rates.end(), row.begin(), decimal);
    return row;
}();
constexpr auto kDefaultLayerBitrates = [] {
    std::array<std::string_view, kAudioBitratesPerLayer> items{};
    // Building the view from data() stops it at the first null: 224 becomes three characters, not
    // twelve. The text is taken by reference, as a view into a copy would dangle.
    std::transform(kDefaultLayerDigits.begin(), kDefaultLayerDigits.end(), items.begin(),
                   [](const Digits& text) { return std::string_view(text.data()); });
    return items;
}();

// The converter's three combo boxes, each tied by its control number to the items it starts with.
// The bitrates depend on the layer, so their row has to be the one for kDefaultAudioLayerIndex.
constexpr std::array kConverterLists{
    ListContents{kFrameRateList, FrameRateChoices},
    ListContents{kAudioLayerList, AudioLayerChoices},
    ListContents{kAudioBitrateList, kDefaultLayerBitrates},
};

// The icon row ends with the number that findIcon looks up. The line feeds in the second text make
// the builder turn on word wrap, which also keeps that label at its template width instead of
// growing to fit.
constexpr std::array kAboutControls{
    ControlTemplate{kNoNumber, C::Static, "", 9, 9, 21, 20, kIcon, kAppIcon},
    ControlTemplate{kNoNumber, C::Static, "AVI 轉 MPEG1\n繪圖的控制界面\nv 0.1 中文版  2026", 37, 9,
                    100, 30, kStaticCenter},
    ControlTemplate{kNoNumber, C::Static, "© velmora 開發團隊", 7, 42, 70, 11, kStaticCenter},
    ControlTemplate{kOkButton, C::Button, "確定", 89, 41, 39, 14, kDefPush},
};

// Both styles contain WS_CAPTION and WS_SYSMENU, together 0x00C80000. The converter's adds
// 0x00020000, WS_MINIMIZEBOX, so windowFlagsOf gives a minimize button to that window only. It is
// also the only one with WS_EX_ACCEPTFILES, and so the only one that takes dropped files.
constexpr std::array kTemplates{
    DialogTemplate{kConverterDialog, "AVI 到 MPEG1 轉換器", "新細明體", 9, 0, 0, 287, 226,
                   0x90CA00C0, WS_EX_ACCEPTFILES, kConverterControls, kConverterLists},
    DialogTemplate{kAboutDialog,
                   "關於 velmora 中文版",
                   "新細明體",
                   9,
                   34,
                   22,
                   143,
                   62,
                   0x80C800C0,
                   0,
                   kAboutControls,
                   {}},
};

// Icon 128: a strip of film around a picture, with an arrow through it.
constexpr const char* kAppIcon32[] = {
    "32 32 7 1",
    "  c None",
    ". c #000000",
    "B c #0000FF",
    "G c #008000",
    "g c #808080",
    "w c #FFFFFF",
    "y c #FFFF00",
    "                                ",
    "                                ",
    "                                ",
    "  ............................  ",
    "  .gggggggggggggggggggggggggg.  ",
    "  .ggwwwggwwwggwwwggwwwggwwwg.  ",
    "  .ggwwwggwwwggwwwggwwwggwwwg.  ",
    "  .gggggggggggggggggggggggggg.  ",
    "  .g........................g.  ",
    "  .g.BBBBBBBBBBBByBBBBBBBBB.g.  ",
    "  .g.BBBBBBBBBBBByyBBBBBBBB.g.  ",
    "  .g.BBBBBBBBBBBByyyBBBBBBB.g.  ",
    "  .g.BBBBBBBBBBBByyyyBBBBBB.g.  ",
    "  .g.BBBBBBBBBBBByyyyyBBBBB.g.  ",
    "  .g.BBByyyyyyyyyyyyyyyBBBB.g.  ",
    "  .g.BBByyyyyyyyyyyyyyyyBBB.g.  ",
    "  .g.BBByyyyyyyyyyyyyyyyBBB.g.  ",
    "  .g.BBByyyyyyyyyyyyyyyBBBB.g.  ",
    "  .g.GGGGGGGGGGGGyyyyyGGGGG.g.  ",
    "  .g.GGGGGGGGGGGGyyyyGGGGGG.g.  ",
    "  .g.GGGGGGGGGGGGyyyGGGGGGG.g.  ",
    "  .g.GGGGGGGGGGGGyyGGGGGGGG.g.  ",
    "  .g.GGGGGGGGGGGGyGGGGGGGGG.g.  ",
    "  .g........................g.  ",
    "  .gggggggggggggggggggggggggg.  ",
    "  .ggwwwggwwwggwwwggwwwggwwwg.  ",
    "  .ggwwwggwwwggwwwggwwwggwwwg.  ",
    "  .gggggggggggggggggggggggggg.  ",
    "  ............................  ",
    "                                ",
    "                                ",
    "                                ",
};

// An XPM header gives width, height, number of colours and characters per pixel. "16 16 7 1"
// therefore calls for 7 colour lines and 16 rows of 16 characters, 24 strings with the header
// itself.
constexpr const char* kAppIcon16[] = {
    "16 16 7 1",        "  c None",         ". c #000000",      "B c #0000FF",
    "G c #008000",      "g c #808080",      "w c #FFFFFF",      "y c #FFFF00",
    "                ", " .............. ", " .gwgwgwgwgwgw. ", " .gggggggggggg. ",
    " .g..........g. ", " .g.BBBByBBB.g. ", " .g.BBBByyBB.g. ", " .g.yyyyyyyB.g. ",
    " .g.yyyyyyyB.g. ", " .g.GGGGyyGG.g. ", " .g.GGGGyGGG.g. ", " .g..........g. ",
    " .gggggggggggg. ", " .gwgwgwgwgwgw. ", " .............. ", "                ",
};

// Bitmap "OPEN": an open folder on the button face.
constexpr const char* kOpenFolder[] = {
    "19 19 4 1",           ". c #000000",         "l c #C0C0C0",         "o c #808000",
    "y c #FFFF00",         "lllllllllllllllllll", "lllllllllllllllllll", "lllllllllllllllllll",
    "lllllllllllllllllll", "ll......lllllllllll", "ll.............llll", "ll.ooooooooooo.llll",
    "ll.ooooooooooo.llll", "ll.o.............ll", "ll.yyyyyyyyyyyy.lll", "ll.yyyyyyyyyyyyy.ll",
    "ll.yyyyyyyyyyyyy.ll", "ll.oyyyyyyyyyyyy.ll", "ll.oyyyyyyyyyyyyy.l", "ll.oyyyyyyyyyyyyy.l",
    "ll...yyyyyyyyyyy.ll", "ll...............ll", "lllllllllllllllllll", "lllllllllllllllllll",
};

// The 32-pixel image stays first, because the builder shows the front image in a 32 by 32 label.
constexpr std::array kAppIconImages{Image{32, 32, kAppIcon32}, Image{16, 16, kAppIcon16}};
constexpr std::array kIcons{IconResource{kAppIcon, kAppIconImages}};
// The size repeats the one in the XPM header, so a picture of another size needs both changed.
constexpr std::array kBitmaps{BitmapResource{kOpenBitmap, Image{19, 19, kOpenFolder}}};

struct StringEntry {
    int id;
    std::string_view text;
};
// The ampersand makes A the access key of the menu item.
constexpr std::array kStrings{StringEntry{kAboutMenuString, "關於 velmora(&A)..."}};

// Names of different length are unequal. The parameters are unsigned char because toupper is
// undefined for the negative values a plain char can hold.
bool sameName(std::string_view a, std::string_view b) {
    return std::ranges::equal(
        a, b, [](unsigned char x, unsigned char y) { return std::toupper(x) == std::toupper(y); });
}

} // namespace

const DialogTemplate* findDialogTemplate(int id) {
    const auto* found = std::ranges::find(kTemplates, id, &DialogTemplate::id);
    // The search result is already a pointer to the entry, so only the end position has to be
    // turned into null.
    return found == kTemplates.end() ? nullptr : found;
}

// An empty view is the only sign of an unknown number; a found text is a view of a literal and
// needs no copy.
std::string_view loadString(int id) {
    const auto* found = std::ranges::find(kStrings, id, &StringEntry::id);
    return found == kStrings.end() ? std::string_view{} : found->text;
}

// Returns the whole icon with its images, and the caller picks the size.
const IconResource* findIcon(int id) {
    const auto* found = std::ranges::find(kIcons, id, &IconResource::id);
    return found == kIcons.end() ? nullptr : found;
}

// Bitmaps go by name, and case does not matter: "open" finds "OPEN".
const BitmapResource* findBitmap(std::string_view name) {
    const auto* found = std::ranges::find_if(
        kBitmaps, [name](const BitmapResource& bitmap) { return sameName(bitmap.name, name); });
    return found == kBitmaps.end() ? nullptr : found;
}

} // namespace velmora::res
