#include "main/view.hpp"

#include <algorithm>

#include "main/run_report.hpp"

namespace tarvelle {

namespace {

std::string row_description(const Component& component, const std::optional<std::string>& home) {
    std::string description = shown_path(component.path, home);
    const bool failed = component.outcome && failure_text(*component.outcome).has_value();
    // A user item refused for reaching the system is not offered, yet still there.
    if (failed && (component.installed || component.outcome == RemovalOutcome::SystemItem)) {
        description += '\n';
        description += kRemovalFailedText;
    }
    return description;
}

ProductView product_view(const Product& product, std::size_t index,
                         const std::optional<std::string>& home) {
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
        .description = std::string(all_selected ? kDeselectAllDescription : kSelectAllDescription) +
                       product.name,
        .message = SetProductSelection{.product = index, .all_selected = all_selected},
    };

    shown.rows.reserve(components.size());
    for (std::size_t i = 0; i < components.size(); ++i) {
        const Component& component = components[i];
        ComponentRowView row{.label = std::string(label(component.kind)),
                             .description = row_description(component, home),
                             .checked = component.selected};
        if (component.installed) row.message = ToggleComponent{.product = index, .component = i};
        shown.rows.push_back(std::move(row));
    }
    return shown;
}

}  // namespace

std::string shown_path(const std::string& path, const std::optional<std::string>& home) {
    if (!home) return path;
    std::string_view folder = *home;
    while (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
    const bool inside = folder.size() > 1 && path.starts_with(folder) &&
                        (path.size() == folder.size() || path[folder.size()] == '/');
    return inside ? "~" + path.substr(folder.size()) : path;
}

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
        shown.products.push_back(product_view(product, i, state.home));
        // A tick on an item that is gone removes nothing.
        any_selected = any_selected ||
                       std::any_of(product.components.begin(), product.components.end(),
                                   [](const Component& c) { return c.selected && c.installed; });
    }
    if (any_selected) shown.uninstall = Uninstall{};
    shown.uninstall_description = ticked_description(state.products);
    if (state.last_run) {
        shown.announcement = run_sentence(*state.last_run);
        shown.alert = run_alert(state, *state.last_run);
    }
    return shown;
}

bool offers(const WindowView& shown, const Message& message) {
    if (shown.rescan == message || shown.uninstall == message) return true;
    if (shown.alert && shown.alert->close == message) return true;
    return std::any_of(shown.products.begin(), shown.products.end(), [&](const ProductView& p) {
        return (p.selection && p.selection->message == message) ||
               std::any_of(p.rows.begin(), p.rows.end(),
                           [&](const ComponentRowView& row) { return row.message == message; });
    });
}

}  // namespace tarvelle
