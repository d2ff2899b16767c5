#pragma once

namespace tarvelle {

// Presents every `StyledButton` to assistive tools as Qt presents a button (a push button, or a
// check box when it is checkable, with its "Press", "Toggle" and "SetFocus"), except that
// "Press" clicks the button at once. Qt's own "Press" animates a click: the button goes down and
// clicks from a 100 ms timer, and a second "Press" within those 100 ms only starts the timer
// again, so that one click follows two presses and carries the first one's arrival. Each press
// now makes its own click, dated by its own arrival, as Return does.
void install_accessible_buttons();

}  // namespace tarvelle
