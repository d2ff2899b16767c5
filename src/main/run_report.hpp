#pragma once

#include <optional>
#include <string>
#include <vector>

#include "macOS/removal.hpp"
#include "main/state.hpp"
#include "main/view.hpp"

namespace tarvelle {

// How many items a run of "uninstall selected" would remove now, and of how many products:
// "Removes 3 ticked items of 2 products.", or "Nothing is ticked.".
std::string ticked_description(const std::vector<Product>& products);

// A run's outcome in one sentence: "Removed 7 items." or "Removed 6 items; 1 could not be
// removed.". Items already gone when the run reached them count as removed: they went.
std::string run_sentence(const RunOutcomes& outcomes);

// The alert after a run that left ticked items behind; none when every ticked item went.
std::optional<AlertView> run_alert(const AppState& state, const RunOutcomes& outcomes);

}  // namespace tarvelle
