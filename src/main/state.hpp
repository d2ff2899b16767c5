#pragma once

#include <optional>
#include <string>
#include <vector>

#include "macOS/removal.hpp"
#include "plugin/catalogue.hpp"

namespace tarvelle {

// The application's whole state: the six products in catalogue order, which is also the display
// order and the removal order. Only `installed`, `selected`, `version` and `outcome` of a
// component ever change; the lists keep their length, so positions into them stay valid.
struct AppState {
    std::vector<Product> products;
    // The home folder the user items were made from, which the window writes as "~"; looked up
    // once at start-up.
    std::optional<std::string> home;
    // What the removal run of the latest message did, kept until the next message, so that the
    // window can say how it went. None after any other message, and after a run whose rights
    // were refused, which did nothing.
    std::optional<RunOutcomes> last_run;
};

}  // namespace tarvelle
