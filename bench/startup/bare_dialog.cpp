// The reference for the start-up benchmark: the converter window's controls as a plain
// Qt 6 dialog, written directly against Qt Widgets with fixed pixel geometry.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

enum class Kind { Push, Edit, Check, List, Label, Frame, Bitmap };

struct Control {
    Kind kind;
    const char* text;
    int x, y, w, h;
};

// Pixels at 6 by 12 dialog base units, the metrics of the converter window's font.
constexpr Control kControls[] = {
    {Kind::Push, "開始(&S)", 34, 310, 87, 21},
    {Kind::Push, "離開(&E)", 309, 310, 87, 21},
    {Kind::Push, "關於(&A)", 217, 310, 87, 21},
    {Kind::Edit, "", 93, 24, 114, 18},
    {Kind::Bitmap, "", 72, 24, 19, 19},
    {Kind::Edit, "", 297, 24, 114, 18},
    {Kind::Label, "輸出 MPEG:", 214, 27, 76, 16},
    {Kind::Label, "輸入 AVI:", 13, 27, 51, 16},
    {Kind::Frame, "檔案名稱", 7, 6, 414, 66},
    {Kind::Check, " 忽略 AVI 檔案錯誤", 19, 51, 132, 13},
    {Kind::Frame, "視訊串流", 7, 76, 217, 118},
    {Kind::Check, " 只有製造 MPEG 視訊 (不含音訊)", 22, 102, 195, 16},
    {Kind::Check, " 強迫框頁率:", 22, 123, 109, 16},
    {Kind::List, "23.976|24|25|29.97|30", 147, 121, 63, 21},
    {Kind::Check, " 剪短視訊到", 22, 144, 88, 16},
    {Kind::Label, "寬度:", 117, 147, 33, 12},
    {Kind::Label, "高度:", 117, 169, 33, 12},
    {Kind::Edit, "", 154, 144, 57, 18},
    {Kind::Edit, "", 154, 166, 57, 18},
    {Kind::Frame, "音訊串流", 235, 76, 186, 118},
    {Kind::List, "Layer I|Layer II", 291, 97, 75, 21},
    {Kind::Label, "位元率:", 247, 126, 39, 15},
    {Kind::List, "32|48|56|64|80|96|112|128|160|192|224|256|320|384", 291, 123, 75, 21},
    {Kind::Label, "方式:", 247, 100, 37, 15},
    {Kind::Label, "kbits/秒", 370, 126, 37, 15},
    {Kind::Check, " 強制立體聲編碼", 247, 153, 108, 15},
    {Kind::Frame, "系統串流", 7, 199, 217, 103},
    {Kind::Label, "位元率:", 22, 223, 39, 15},
    {Kind::Edit, "1200", 66, 220, 72, 18},
    {Kind::Label, "kbits/秒", 141, 223, 37, 15},
    {Kind::Edit, "150", 66, 244, 72, 18},
    {Kind::Label, "kbytes/秒", 141, 249, 46, 15},
    {Kind::Check, " 建立一個 MPEG 視訊光碟檔案", 22, 273, 181, 16},
    {Kind::Frame, "更多詳細資料", 235, 199, 186, 103},
    {Kind::Label, "vbv 緩衝區大小:", 247, 216, 87, 15},
    {Kind::Label, "搜尋動作階級:", 247, 237, 78, 15},
    {Kind::Check, " 參數檔案", 247, 256, 94, 15},
    {Kind::Edit, "", 265, 276, 112, 18},
    {Kind::Edit, "20", 381, 213, 31, 18},
    {Kind::Edit, "0", 381, 234, 31, 18},
    {Kind::Push, "預設值(&D)", 126, 310, 87, 21},
};

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("bare dialog"));
    dialog.setFont(QFont(QStringLiteral("AR PL UMing TW"), 9));
    dialog.setFixedSize(431, 339);
    for (const Control& c : kControls) {
        const QString text = QString::fromUtf8(c.text);
        QWidget* widget = nullptr;
        switch (c.kind) {
        case Kind::Push:
            widget = new QPushButton(text, &dialog);
            break;
        case Kind::Bitmap:
            widget = new QPushButton(&dialog);
            break;
        case Kind::Edit:
            widget = new QLineEdit(text, &dialog);
            break;
        case Kind::Check:
            widget = new QCheckBox(text, &dialog);
            break;
        case Kind::List: {
            auto* list = new QComboBox(&dialog);
            list->addItems(text.split(u'|'));
            widget = list;
            break;
        }
        case Kind::Label:
            widget = new QLabel(text, &dialog);
            break;
        case Kind::Frame:
            widget = new QGroupBox(text, &dialog);
            widget->lower();
            break;
        }
        widget->setGeometry(c.x, c.y, c.w, c.h);
    }
    dialog.show();
    return dialog.exec() == QDialog::Accepted ? 0 : 0;
}
