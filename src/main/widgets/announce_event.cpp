// Qt 6.8 and later: an announcement event, which VoiceOver and Orca speak politely, after what
// they are saying.
#include <QAccessible>
#include <QAccessibleAnnouncementEvent>

#include "main/widgets/announce.hpp"

namespace tarvelle {

void announce(QWidget& source, const QString& sentence) {
    QAccessibleAnnouncementEvent event(&source, sentence);
    QAccessible::updateAccessibility(&event);
}

}  // namespace tarvelle
