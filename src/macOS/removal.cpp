#include "macOS/removal.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string>

#include "plugin/scan.hpp"
#include "plugin/utf8.hpp"

namespace tarvelle {

namespace {

// Shorter paths are too close to the top of the disk to delete with administrator rights.
constexpr std::size_t kShortestDeletablePath = 20;

bool exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

// The entry itself, not what a link points at: the remove tool deletes a link, not its target.
bool entry_exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// The tool finishes by closing its output, so reading to the end is how the run waits for it.
void drain(std::FILE* stream) {
    std::array<char, 4096> scratch;
    const int fd = ::fileno(stream);
    for (;;) {
        const ssize_t got = ::read(fd, scratch.data(), scratch.size());
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return;
    }
}

void remove_component(Authorization& authorization, Component& component) {
    // An item left out of this run keeps the outcome of its last removal.
    if (!component.selected) return;
    if (exists(component.path) && !component.path.empty() && component.path != "/") {
        component.outcome = delete_path(authorization, component.path);
        if (component.outcome == RemovalOutcome::Removed) component.installed = false;
    }
    // Forgotten only once the item is gone, also when it went before the run: an item that stays
    // keeps its receipt, so that the installer can still repair or remove it.
    if (component.receipt_id && !component.receipt_id->empty() && !exists(component.path)) {
        forget_receipt(authorization, *component.receipt_id);
    }
    component.selected = false;
}

bool any_ticked_item_exists(const std::vector<Product>& products) {
    for (const Product& product : products) {
        for (const Component& component : product.components) {
            if (component.selected && exists(component.path)) return true;
        }
    }
    return false;
}

}  // namespace

void forget_receipt(Authorization& authorization, std::string_view receipt_id) {
    const std::string arguments[] = {"--forget", std::string(receipt_id)};
    authorization.launch(kPackageTool, arguments);
}

RemovalOutcome delete_path(Authorization& authorization, std::string_view path) {
    // A NUL byte would end the tool's argument early, so that it named a parent of the item.
    if (!is_valid_utf8(path) || path.find('\0') != std::string_view::npos) {
        return RemovalOutcome::PathNotText;
    }
    if (path.size() < kShortestDeletablePath) return RemovalOutcome::PathTooShort;
    if (path.empty() || path.front() != '/') return RemovalOutcome::PathNotAbsolute;

    // A volume mounted inside the item is another disk's data: the tool leaves it, and the item
    // with it.
    const std::string arguments[] = {"-r", std::string(kRemoveToolStayOnFileSystem),
                                     std::string(path)};
    const ToolOutput output = authorization.launch_with_output(kRemoveTool, arguments);
    if (!output) return RemovalOutcome::DeleteFailed;
    drain(output.get());
    // The tool's exit status is out of reach, but an entry still in place is not removed.
    return entry_exists(arguments[2]) ? RemovalOutcome::DeleteFailed : RemovalOutcome::Removed;
}

void uninstall_selected(std::vector<Product>& products, AuthorizationService& service) {
    // Rights are asked for only when a ticked item is there to remove; ticks of items gone since
    // the last scan are cleared by scanning again.
    if (!any_ticked_item_exists(products)) {
        for (Product& product : products) scan_components(product.components);
        return;
    }
    const std::unique_ptr<Authorization> authorization = service.acquire();
    if (!authorization) return;
    for (Product& product : products) {
        for (Component& component : product.components) {
            remove_component(*authorization, component);
        }
        scan_components(product.components);
    }
}

}  // namespace tarvelle
