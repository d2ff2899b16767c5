#pragma once

#include <vector>

#include "plugin/catalogue.hpp"

namespace tarvelle {

// The application's whole state: the six products in catalogue order, which is also the display
// order and the removal order. Only `installed`, `selected` and `version` of a component ever
// change; the lists keep their length, so positions into them stay valid.
struct AppState {
    std::vector<Product> products;
};

}  // namespace tarvelle
