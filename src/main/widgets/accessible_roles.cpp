#include "main/widgets/accessible_roles.hpp"

#include <QAccessible>
#include <QAccessibleWidget>

#include "main/widgets/svg_image.hpp"

namespace tarvelle {

namespace {

QAccessibleInterface* role_of_own_widget(const QString& class_name, QObject* object) {
    // Widgets of the program's own classes carry no meta-object of their own: Qt asks by the
    // name of the class they derive from.
    if (class_name != QLatin1String("QWidget") || !object->isWidgetType()) return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    if (dynamic_cast<SvgImage*>(widget) != nullptr) {
        return new QAccessibleWidget(widget, QAccessible::Graphic);
    }
    if (dynamic_cast<AccessibleGroup*>(widget) != nullptr) {
        return new QAccessibleWidget(widget, QAccessible::Grouping);
    }
    // QAccessibleWidget names a window by its title.
    if (widget->isWindow()) return new QAccessibleWidget(widget, QAccessible::Window);
    return nullptr;
}

}  // namespace

void install_accessible_roles() {
    QAccessible::installFactory(&role_of_own_widget);
}

}  // namespace tarvelle
