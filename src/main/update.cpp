#include "main/update.hpp"

#include "macOS/removal.hpp"
#include "plugin/scan.hpp"

namespace tarvelle {

namespace {

// Messages come from the view of this very state, so an index out of range is a fault of the
// program; it changes nothing rather than touching some other entry.
Product* product_at(AppState& state, std::size_t index) {
    return index < state.products.size() ? &state.products[index] : nullptr;
}

template <class... Handlers>
struct Overloaded : Handlers... {
    using Handlers::operator()...;
};
// Clang before 17 does not deduce aggregate template arguments by itself.
template <class... Handlers>
Overloaded(Handlers...) -> Overloaded<Handlers...>;

}  // namespace

void update(AppState& state, const Message& message, AuthorizationService& removal) {
    // A run's outcomes are told once, right after it; whatever comes next moves on from them.
    state.last_run.reset();
    const Overloaded rules{
        [&](const Uninstall&) { state.last_run = uninstall_selected(state.products, removal); },
        [&](const ToggleComponent& toggle) {
            Product* product = product_at(state, toggle.product);
            if (product == nullptr || toggle.component >= product->components.size()) return;
            Component& component = product->components[toggle.component];
            component.selected = !component.selected;
        },
        [&](const SetProductSelection& selection) {
            Product* product = product_at(state, selection.product);
            if (product == nullptr) return;
            for (Component& component : product->components) {
                component.selected = component.installed && !selection.all_selected;
            }
        },
        [&](const Rescan&) { scan_products(state.products); },
        [](const CloseAlert&) {},
    };
    std::visit(rules, message);
}

bool may_hold_thread(const Message& message) {
    return std::holds_alternative<Uninstall>(message) || std::holds_alternative<Rescan>(message);
}

}  // namespace tarvelle
