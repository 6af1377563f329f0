#include "platform/qt/template_builder.h"

#include "platform/control_names.h"
#include "platform/qt/dialog_units.h"
#include "platform/qt/list_control.h"
#include "platform/qt/owner_draw_button.h"
#include "platform/qt/pixmap.h"
#include "resources/resource_ids.h"
#include "resources/resources.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <vector>

namespace velmora {
namespace {

using res::ControlClass;
using res::ControlTemplate;

QString qtext(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// What every builder works with: the window, its units and where notifications go.
struct BuildContext {
    QWidget& window;
    DialogBaseUnits units;
    const ControlNotify& notify;
};

// A built control; some controls size themselves, the rest take the template's rectangle.
struct Built {
    QWidget* widget;
    bool sizesItself = false;
};

Built buildButton(const ControlTemplate& control, const BuildContext& context, const QRect&) {
    const int id = control.id;
    const ControlNotify& notify = context.notify;
    switch (control.style & BS_TYPEMASK) {
    case BS_GROUPBOX: {
        auto* frame = new QGroupBox(qtext(control.text), &context.window);
        // Frames lie beneath the controls they surround and never take a click.
        frame->setAttribute(Qt::WA_TransparentForMouseEvents);
        return {frame};
    }
    case BS_AUTOCHECKBOX: {
        auto* box = new QCheckBox(qtext(control.text), &context.window);
        QObject::connect(box, &QCheckBox::clicked, &context.window,
                         [notify, id] { notify(id, BN_CLICKED); });
        return {box};
    }
    case BS_OWNERDRAW: {
        auto* button = new OwnerDrawButton(&context.window);
        // Its owner draws it, so its text is never seen: it shows as the tooltip.
        button->setText(qtext(control.text));
        button->setToolTip(button->text());
        QObject::connect(button, &QAbstractButton::clicked, &context.window,
                         [notify, id] { notify(id, BN_CLICKED); });
        return {button};
    }
    default: {
        auto* button = new QPushButton(qtext(control.text), &context.window);
        button->setAutoDefault(false);
        button->setDefault((control.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON);
        QObject::connect(button, &QPushButton::clicked, &context.window,
                         [notify, id] { notify(id, BN_CLICKED); });
        return {button};
    }
    }
}

Built buildEdit(const ControlTemplate& control, const BuildContext& context, const QRect&) {
    auto* edit = new QLineEdit(&context.window);
    edit->setMaxLength(32767);
    // Dropped files belong to the dialog, as in the classic edit control.
    edit->setAcceptDrops(false);
    const int id = control.id;
    const ControlNotify& notify = context.notify;
    QObject::connect(edit, &QLineEdit::textChanged, &context.window,
                     [notify, id] { notify(id, EN_CHANGE); });
    return {edit};
}

Built buildComboBox(const ControlTemplate& control, const BuildContext& context,
                    const QRect& geometry) {
    installListControlAccessibility();
    auto* list = new ListControl(&context.window);
    const int id = control.id;
    const ControlNotify& notify = context.notify;
    QObject::connect(list, &QComboBox::activated, &context.window,
                     [notify, id] { notify(id, CBN_SELCHANGE); });
    const int itemHeight = std::max(1, QFontMetrics(context.window.font()).height() + 2);
    const int fieldHeight = std::min(list->sizeHint().height(), context.units.toPixelsY(14));
    list->setMaxVisibleItems(std::max(1, (geometry.height() - fieldHeight) / itemHeight));
    // The template's height includes the dropped part.
    list->setGeometry(geometry.x(), geometry.y(), geometry.width(), fieldHeight);
    return {list, true};
}

Qt::Alignment staticAlignment(DWORD style) {
    switch (style & SS_TYPEMASK) {
    case SS_CENTER:
        return Qt::AlignHCenter | Qt::AlignTop;
    case SS_RIGHT:
        return Qt::AlignRight | Qt::AlignTop;
    default:
        return Qt::AlignLeft | Qt::AlignTop;
    }
}

Built buildStatic(const ControlTemplate& control, const BuildContext& context,
                  const QRect& geometry) {
    auto* label = new QLabel(&context.window);
    if ((control.style & SS_TYPEMASK) == SS_ICON) {
        const res::IconResource* icon = res::findIcon(control.imageId);
        if (icon != nullptr && !icon->images.empty()) {
            label->setPixmap(pixmapFromImage(icon->images.front()));
        }
        // An icon static takes the size of its icon.
        label->setGeometry(geometry.x(), geometry.y(), 32, 32);
        return {label, true};
    }
    label->setText(qtext(control.text));
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(staticAlignment(control.style));
    label->setWordWrap(control.text.find('\n') != std::string_view::npos);
    return {label};
}

using Builder = Built (*)(const ControlTemplate&, const BuildContext&, const QRect&);
Builder builderFor(ControlClass windowClass) {
    switch (windowClass) {
    case ControlClass::Button:
        return buildButton;
    case ControlClass::Edit:
        return buildEdit;
    case ControlClass::ComboBox:
        return buildComboBox;
    case ControlClass::Static:
        break;
    }
    return buildStatic;
}

// Texts stay readable where the installed face is wider than the one the template was
// laid out with: a label or check box grows to fit, away from its alignment edge.
QRect fitText(const QWidget* widget, QRect geometry, DWORD style) {
    if (qobject_cast<const QLabel*>(widget) == nullptr &&
        qobject_cast<const QCheckBox*>(widget) == nullptr) {
        return geometry;
    }
    const auto* label = qobject_cast<const QLabel*>(widget);
    const int needed = widget->sizeHint().width();
    if (needed <= geometry.width() || (label != nullptr && label->wordWrap())) {
        return geometry;
    }
    if (label != nullptr && (style & SS_TYPEMASK) == SS_RIGHT) {
        geometry.setLeft(geometry.right() + 1 - needed);
    } else {
        geometry.setWidth(needed);
    }
    return geometry;
}

// Window managers cut a caption that does not fit beside their title buttons. Their title
// font is unknown here; the bold application font stands in for it, beside a window icon
// and three buttons, each taken as square as the title bar is high, and a margin.
int captionWidth(const QString& caption) {
    QFont font = QApplication::font();
    font.setBold(true);
    const QFontMetrics metrics(font);
    const int square = metrics.height() + metrics.height() / 2;
    return metrics.horizontalAdvance(caption) + 4 * square + 2 * metrics.height();
}

} // namespace

Qt::WindowFlags windowFlagsOf(const res::DialogTemplate& dialogTemplate) {
    const DWORD style = dialogTemplate.style;
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint;
    if ((style & WS_CAPTION) == WS_CAPTION) {
        flags |= Qt::WindowTitleHint;
    }
    if ((style & WS_SYSMENU) != 0) {
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    }
    if ((style & WS_MINIMIZEBOX) != 0) {
        flags |= Qt::WindowMinimizeButtonHint;
    }
    return flags;
}

void applyTemplate(QWidget& window, const res::DialogTemplate& dialogTemplate) {
    window.setFont(dialogFont(dialogTemplate));
    const DialogBaseUnits units = dialogBaseUnits(window.font());
    window.setWindowTitle(qtext(dialogTemplate.caption));
    int width = units.toPixelsX(dialogTemplate.cx);
    // A caption is read whole: a window too narrow for it grows, its controls centred.
    if ((dialogTemplate.style & WS_CAPTION) == WS_CAPTION) {
        width = std::max(width, captionWidth(window.windowTitle()));
    }
    window.setFixedSize(width, units.toPixelsY(dialogTemplate.cy));
    window.move(units.toPixelsX(dialogTemplate.x), units.toPixelsY(dialogTemplate.y));
    window.setAcceptDrops((dialogTemplate.exStyle & WS_EX_ACCEPTFILES) != 0);
}

std::map<int, QWidget*> buildControls(QWidget& window, const res::DialogTemplate& dialogTemplate,
                                      const ControlNotify& notify) {
    const BuildContext context{window, dialogBaseUnits(window.font()), notify};
    const DialogBaseUnits& units = context.units;
    // What the window grew beyond the template for its caption, shared on both sides.
    const int left = std::max(0, window.width() - units.toPixelsX(dialogTemplate.cx)) / 2;
    std::map<int, QWidget*> numbered;
    std::vector<QWidget*> frames;
    QWidget* previousTabStop = nullptr;
    for (std::size_t index = 0; index < dialogTemplate.controls.size(); ++index) {
        const ControlTemplate& control = dialogTemplate.controls[index];
        const QRect geometry(left + units.toPixelsX(control.x), units.toPixelsY(control.y),
                             units.toPixelsX(control.cx), units.toPixelsY(control.cy));
        const Built built = builderFor(control.windowClass)(control, context, geometry);
        QWidget* widget = built.widget;
        if (!built.sizesItself) {
            widget->setGeometry(fitText(widget, geometry, control.style));
        }
        if (qobject_cast<QGroupBox*>(widget) != nullptr) {
            frames.push_back(widget);
        }
        const ControlName spoken = controlName(dialogTemplate, index);
        widget->setAccessibleName(QString::fromStdString(spoken.name));
        widget->setAccessibleDescription(QString::fromStdString(spoken.description));
        widget->setEnabled((control.style & WS_DISABLED) == 0);
        widget->setVisible((control.style & WS_VISIBLE) != 0);
        if ((control.style & WS_TABSTOP) != 0) {
            widget->setFocusPolicy(Qt::StrongFocus);
            if (previousTabStop != nullptr) {
                QWidget::setTabOrder(previousTabStop, widget);
            }
            previousTabStop = widget;
        } else {
            widget->setFocusPolicy(Qt::NoFocus);
        }
        if (control.id != res::kNoNumber) {
            numbered.try_emplace(control.id, widget);
        }
    }
    for (QWidget* frame : frames) {
        frame->lower();
    }
    return numbered;
}

} // namespace velmora
