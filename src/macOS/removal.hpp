#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "macOS/authorization.hpp"
#include "plugin/catalogue.hpp"

namespace tarvelle {

inline constexpr std::string_view kPackageTool = "/usr/sbin/pkgutil";
inline constexpr std::string_view kRemoveTool = "/bin/rm";

// Asks the package tool to forget `receipt_id`; does not wait for it and ignores the outcome.
void forget_receipt(Authorization& authorization, std::string_view receipt_id);

// Whether anything is mounted at `place` or below it. `place` is resolved; so are the mount
// points, as the system's mount table gives them.
bool holds_mount(std::string_view place, std::span<const std::string> mount_points);

// Deletes `path` through the remove tool after the path guards, and waits for the tool by
// reading its output to the end. Nothing is deleted when the item's place cannot be resolved, or
// when the system's mount table shows anything mounted at or below it, or cannot be read.
// `Removed` only on proof that the item is gone afterwards.
RemovalOutcome delete_path(Authorization& authorization, std::string_view path);

// What a run did to one ticked item, by its place in the products.
struct ItemOutcome {
    std::size_t product = 0;
    std::size_t component = 0;
    // None when the item was gone before the run reached it.
    std::optional<RemovalOutcome> outcome;

    friend bool operator==(const ItemOutcome&, const ItemOutcome&) = default;
};

// One entry for each item that was ticked when the run began, in removal order.
using RunOutcomes = std::vector<ItemOutcome>;

// The whole removal run: one authorization; every ticked component that is on disk deleted, and
// its receipt forgotten once it is gone; every tick cleared; each product rescanned right after
// its own components. A user item whose place reaches a system place (`reaches_system_place`) is
// never deleted. A refused authorization changes nothing and gives no outcomes. With no ticked
// item on disk, no rights are asked for, and no receipt is forgotten.
std::optional<RunOutcomes> uninstall_selected(std::vector<Product>& products,
                                              AuthorizationService& service);

}  // namespace tarvelle
