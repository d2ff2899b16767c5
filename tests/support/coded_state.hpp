#pragma once

#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "main/state.hpp"

namespace tarvelle::fixture {

// States written one string per product, one letter per component:
//   i  installed                 x  installed and ticked
//   .  not installed             s  ticked but not installed
// and, on disk only, a state that the disk has moved away from since the last scan:
//   G  gone: the state says installed and ticked; the item is no longer on disk
//   N  new:  the state says not installed; the item is on disk
// Components take the kinds in their order of declaration, from VST3 on.

// In memory only; the paths lead nowhere.
Product coded_product(std::string name, std::string_view code);

// Every component is a folder under `root` when the letter says it is on disk.
AppState coded_state_on_disk(const std::filesystem::path& root,
                             std::initializer_list<std::string_view> products);

// The state in the same letters (i, x, . and s).
std::vector<std::string> code_of(const AppState& state);

// The outcome of a component's last removal in words: "-" for none, "removed", or the row's
// failure text.
std::string outcome_text(const Component& component);

// The whole catalogue for a home folder inside `root`, with every system path moved under
// `root` too, so that nothing outside it is ever looked at.
std::vector<Product> catalogue_under(const std::filesystem::path& root);

}  // namespace tarvelle::fixture
