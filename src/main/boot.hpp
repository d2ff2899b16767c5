#pragma once

#include <vector>

#include "main/state.hpp"

namespace tarvelle {

// The state the window opens with: the catalogue for the current user, every product scanned.
AppState boot();

// The same for a given catalogue, made for the home folder `home`, scanned product by product in
// its order.
AppState boot(std::vector<Product> catalogue, std::optional<std::string> home = std::nullopt);

}  // namespace tarvelle
