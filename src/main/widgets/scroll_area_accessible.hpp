#pragma once

namespace tarvelle {

// Gives every scroll area an accessible interface whose children stay the same while the window
// changes (its viewport and scroll bars, shown or hidden) and which answers an index outside
// them with no object.
//
// Qt 6.4's own (QAccessibleAbstractScrollArea) lists only the scroll bars shown at the moment of
// each question and looks a child up without checking its index. An assistive tool asks for the
// number of children and then for each child in a later call; when the list has shrunk meanwhile
// and its scroll bar has gone, the second call reads past the end of the list and the program
// crashes. Any client asking for an index beyond the end does the same.
void install_scroll_area_accessibility();

}  // namespace tarvelle
