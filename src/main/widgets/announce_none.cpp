// Before Qt 6.8 the toolkit cannot ask assistive tools to speak a sentence; the alert after a run
// that left items behind is what they hear.
#include "main/widgets/announce.hpp"

namespace tarvelle {

void announce(QWidget&, const QString&) {}

}  // namespace tarvelle
