#include "main/view.hpp"

#include <algorithm>

namespace tarvelle {

namespace {

ProductView product_view(const Product& product, std::size_t index) {
    ProductView shown{.name = product.name, .version = product_version_text(product)};

    const auto& components = product.components;
    // The iterator forms: the libc++ of older Xcode versions lacks std::ranges::any_of.
    const bool any_installed = std::any_of(components.begin(), components.end(),
                                           [](const Component& c) { return c.installed; });
    if (!any_installed) {
        shown.note = std::string(kNotInstalledText);
        return shown;
    }

    const bool all_selected =
        std::none_of(components.begin(), components.end(),
                     [](const Component& c) { return c.installed && !c.selected; });
    shown.selection = SelectionButtonView{
        .label = std::string(all_selected ? kDeselectAllLabel : kSelectAllLabel),
        .message = SetProductSelection{.product = index, .all_selected = all_selected},
    };

    shown.rows.reserve(components.size());
    for (std::size_t i = 0; i < components.size(); ++i) {
        const Component& component = components[i];
        ComponentRowView row{.label = std::string(label(component.kind)),
                             .checked = component.selected};
        if (component.installed) row.message = ToggleComponent{.product = index, .component = i};
        shown.rows.push_back(std::move(row));
    }
    return shown;
}

}  // namespace

std::string product_version_text(const Product& product) {
    for (const Component& component : product.components) {
        // A missing item may still carry the version of an earlier scan; it no longer counts.
        if (component.installed && component.version) return *component.version;
    }
    return {};
}

WindowView view(const AppState& state) {
    WindowView shown;
    shown.products.reserve(state.products.size());
    bool any_selected = false;
    for (std::size_t i = 0; i < state.products.size(); ++i) {
        const Product& product = state.products[i];
        shown.products.push_back(product_view(product, i));
        any_selected =
            any_selected || std::any_of(product.components.begin(), product.components.end(),
                                        [](const Component& c) { return c.selected; });
    }
    if (any_selected) shown.uninstall = Uninstall{};
    return shown;
}

bool offers(const WindowView& shown, const Message& message) {
    if (shown.rescan == message || shown.uninstall == message) return true;
    return std::any_of(shown.products.begin(), shown.products.end(), [&](const ProductView& p) {
        return (p.selection && p.selection->message == message) ||
               std::any_of(p.rows.begin(), p.rows.end(),
                           [&](const ComponentRowView& row) { return row.message == message; });
    });
}

}  // namespace tarvelle
