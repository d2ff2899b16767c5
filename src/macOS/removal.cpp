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
    if (!component.selected) {
        component.outcome.reset();
        return;
    }
    // Forgotten before the path is looked at, so that a receipt of an item already gone from
    // the disk is cleaned up too.
    if (component.receipt_id && !component.receipt_id->empty()) {
        forget_receipt(authorization, *component.receipt_id);
    }
    if (exists(component.path) && !component.path.empty() && component.path != "/") {
        component.outcome = delete_path(authorization, component.path);
        if (component.outcome == RemovalOutcome::Removed) component.installed = false;
    }
    component.selected = false;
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

    const std::string arguments[] = {"-r", std::string(path)};
    const ToolOutput output = authorization.launch_with_output(kRemoveTool, arguments);
    if (!output) return RemovalOutcome::DeleteFailed;
    drain(output.get());
    // The tool's exit status is out of reach, but an entry still in place is not removed.
    return entry_exists(arguments[1]) ? RemovalOutcome::DeleteFailed : RemovalOutcome::Removed;
}

void uninstall_selected(std::vector<Product>& products, AuthorizationService& service) {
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
