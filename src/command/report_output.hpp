#pragma once

#include <optional>
#include <ostream>
#include <span>

#include "command/item_owner.hpp"
#include "command/item_report.hpp"

namespace tarvelle {

// The version of the JSON documents' layout (docs/administrators.md). It changes only when a
// field changes its meaning or goes; new fields may be added without it.
inline constexpr int kJsonVersion = 1;

// `list`: one line per item, or with `json` one document.
void write_list(std::ostream& out, std::span<const ItemReport> items,
                const std::optional<ItemOwner>& owner, bool json);

// `remove`: one line per requested item and a closing line, or with `json` one document.
void write_removal(std::ostream& out, std::span<const ItemReport> items,
                   const std::optional<ItemOwner>& owner, bool dry_run, int exit_status, bool json);

}  // namespace tarvelle
