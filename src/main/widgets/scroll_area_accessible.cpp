#include "main/widgets/scroll_area_accessible.hpp"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QAccessibleWidget>

namespace tarvelle {

namespace {

// QAccessibleWidget lists every child widget, hidden ones included (reported invisible), and
// checks each index it is given. The scroll area's child widgets are made with it and never
// change, so neither does what an assistive tool sees under it.
QAccessibleInterface* scroll_area_interface(const QString& class_name, QObject* object) {
    if (class_name != QLatin1String("QAbstractScrollArea") &&
        class_name != QLatin1String("QScrollArea")) {
        return nullptr;
    }
    auto* area = qobject_cast<QAbstractScrollArea*>(object);
    if (area == nullptr) return nullptr;
    return new QAccessibleWidget(area, QAccessible::Client);
}

}  // namespace

void install_scroll_area_accessibility() {
    QAccessible::installFactory(&scroll_area_interface);
}

}  // namespace tarvelle
