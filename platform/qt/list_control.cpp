/*
 * Gives each ListControl an accessible object that reports the current item as its value and
 * leaves its name free for the label. A factory registered with QAccessible builds that object
 * when Qt asks for one. The constructor's signal handler keeps the selection in the pop-up's view
 * in step with the current index.
 */
#include "platform/qt/list_control.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QItemSelectionModel>

namespace velmora {
namespace {

class AccessibleList : public QAccessibleWidget {
public:
    explicit AccessibleList(ListControl* list) : QAccessibleWidget(list, QAccessible::ComboBox) {
        addControllingSignal(QStringLiteral("activated(int)"));
    }

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value) {
            return list()->currentText();
        }
        // Name goes to the base class, which answers with the accessible name set on the widget.
        return QAccessibleWidget::text(kind);
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.expandable = true;
        s.expanded = list()->view() != nullptr && list()->view()->isVisible();
        return s;
    }

    // The pop-up's items are the one child, as Qt's own list has them.
    int childCount() const override { return list()->view() != nullptr ? 1 : 0; }
    QAccessibleInterface* child(int index) const override {
        return index == 0 && list()->view() != nullptr
                   ? QAccessible::queryAccessibleInterface(list()->view())
                   : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child != nullptr && child->object() == list()->view() ? 0 : -1;
    }

    QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }
    void doAction(const QString& action) override {
        if (action == showMenuAction() || action == pressAction()) {
            list()->showPopup();
        }
    }

private:
    ListControl* list() const { return static_cast<ListControl*>(widget()); }
};

QAccessibleInterface* listFactory(const QString& className, QObject* object) {
    // Qt calls a factory with each class name up the object's inheritance chain, so this answers
    // at the ListControl level only; null lets Qt go on looking.
    if (className == QLatin1StringView(ListControl::staticMetaObject.className())) {
        if (auto* list = qobject_cast<ListControl*>(object)) {
            return new AccessibleList(list);
        }
    }
    return nullptr;
}

} // namespace

ListControl::ListControl(QWidget* parent) : QComboBox(parent) {
    // Assistive tools find the current item as the selected one of the list, since the
    // list's name is its label.
    connect(this, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (view() != nullptr && view()->selectionModel() != nullptr) {
            // Index -1 gives an invalid model index, so ClearAndSelect then leaves nothing
            // selected.
            view()->selectionModel()->select(model()->index(index, modelColumn()),
                                             QItemSelectionModel::ClearAndSelect);
        }
    });
}

void installListControlAccessibility() {
    // A local static is initialized once, so this may be called for every list built.
    static const bool installed = [] {
        QAccessible::installFactory(&listFactory);
        return true;
    }();
    (void)installed;
}

} // namespace velmora
