#pragma once

#include <cstddef>
#include <variant>

namespace tarvelle {

// What the user asked for. Messages carry positions into `AppState`, never references.
struct Uninstall {
    friend bool operator==(const Uninstall&, const Uninstall&) = default;
};

struct ToggleComponent {
    std::size_t product = 0;
    std::size_t component = 0;
    friend bool operator==(const ToggleComponent&, const ToggleComponent&) = default;
};

// `all_selected` is what the view saw when it drew the button: true when every installed
// component of the product was ticked, which makes the button clear the ticks.
struct SetProductSelection {
    std::size_t product = 0;
    bool all_selected = false;
    friend bool operator==(const SetProductSelection&, const SetProductSelection&) = default;
};

struct Rescan {
    friend bool operator==(const Rescan&, const Rescan&) = default;
};

// Closes the alert that tells what a removal run left behind.
struct CloseAlert {
    friend bool operator==(const CloseAlert&, const CloseAlert&) = default;
};

using Message = std::variant<Uninstall, ToggleComponent, SetProductSelection, Rescan, CloseAlert>;

}  // namespace tarvelle
