#pragma once

#include <QString>
#include <QWidget>

namespace tarvelle {

// Asks assistive tools to speak `sentence` on behalf of `source`, without moving the focus, where
// the toolkit can (Qt 6.8 and later); elsewhere it does nothing. The build chooses which.
void announce(QWidget& source, const QString& sentence);

}  // namespace tarvelle
