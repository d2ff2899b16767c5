#pragma once

#include <span>

#include "plugin/catalogue.hpp"

namespace tarvelle {

// Sets `installed` from a stat of each path (links followed) and, for what exists, `version`
// from the bundle. A missing item keeps its earlier version but loses its tick and the failure
// of an earlier removal.
void scan_components(std::span<Component> components);

}  // namespace tarvelle
