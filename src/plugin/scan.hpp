#pragma once

#include <span>

#include "plugin/catalogue.hpp"
#include "plugin/places.hpp"

namespace tarvelle {

// Sets `installed` from `presence` of each path and, for what is installed, `version` from the
// bundle. A place that could not be looked at counts as installed, without a version. A user
// item whose place reaches a system place (`SystemPlaces::reached_from`) counts as missing, so
// that it is never offered; it keeps the failure of a removal refused for it. A missing item keeps
// its earlier version but loses its tick and the failure of an earlier removal.
void scan_components(std::span<Component> components, SystemPlaces& system_places);

// The same, with the system places looked at for these components alone.
void scan_components(std::span<Component> components);

// Every product, with the system places looked at once for all of them.
void scan_products(std::span<Product> products);

}  // namespace tarvelle
