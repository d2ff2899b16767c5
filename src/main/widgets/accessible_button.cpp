#include "main/widgets/accessible_button.hpp"

#include <QAccessible>
#include <QAccessibleWidget>

#include "main/widgets/styled_button.hpp"

namespace tarvelle {

namespace {

class AccessibleButton final : public QAccessibleWidget {
public:
    explicit AccessibleButton(StyledButton* button)
        : QAccessibleWidget(button, QAccessible::Button) {
        // Relations name what the button controls, through the signal it sends, as Qt's do.
        addControllingSignal(button->isCheckable() ? QStringLiteral("toggled(bool)")
                                                   : QStringLiteral("clicked()"));
    }

    QAccessible::Role role() const override {
        return button()->isCheckable() ? QAccessible::CheckBox : QAccessible::Button;
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = button()->isCheckable();
        state.checked = button()->isChecked();
        state.pressed = button()->isDown();
        return state;
    }

    QString text(QAccessible::Text kind) const override {
        // Named by its accessible name, else by the label it draws.
        if (kind == QAccessible::Name && widget()->accessibleName().isEmpty()) {
            return button()->text();
        }
        return QAccessibleWidget::text(kind);
    }

    QStringList actionNames() const override {
        QStringList names;
        // A check box is toggled; a "Press" on it (as VoiceOver sends one) still clicks it.
        if (widget()->isEnabled())
            names << (button()->isCheckable() ? toggleAction() : pressAction());
        return names + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& action) override {
        if (!widget()->isEnabled()) return;
        if (action == pressAction()) {
            button()->click();
        } else if (action == toggleAction()) {
            button()->toggle();
        } else {
            QAccessibleWidget::doAction(action);
        }
    }

private:
    StyledButton* button() const { return static_cast<StyledButton*>(widget()); }
};

QAccessibleInterface* button_interface(const QString& class_name, QObject* object) {
    // A StyledButton carries no meta-object of its own: Qt asks by the name of its base class.
    if (class_name != QLatin1String("QAbstractButton") || !object->isWidgetType()) return nullptr;
    auto* button = dynamic_cast<StyledButton*>(static_cast<QWidget*>(object));
    return button != nullptr ? new AccessibleButton(button) : nullptr;
}

}  // namespace

void install_accessible_buttons() {
    QAccessible::installFactory(&button_interface);
}

}  // namespace tarvelle
