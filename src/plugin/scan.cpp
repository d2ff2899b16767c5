#include "plugin/scan.hpp"

#include <sys/stat.h>

#include <cerrno>

#include "plugin/bundle_version.hpp"
#include "plugin/utf8.hpp"

namespace tarvelle {

namespace {

bool means_missing(int error) {
    return error == ENOENT || error == ENOTDIR;
}

}  // namespace

Presence presence(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) return Presence::Installed;
    // A name longer than the system allows names nothing that could be installed.
    return means_missing(errno) || errno == ENAMETOOLONG ? Presence::Missing : Presence::Unseen;
}

bool entry_is_gone(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) != 0 && means_missing(errno);
}

void scan_components(std::span<Component> components) {
    for (Component& component : components) {
        Presence found = presence(component.path);
        // Removing it through the user's row would delete what belongs to the system.
        if (found != Presence::Missing && is_user_kind(component.kind) &&
            is_system_item_place(component.path)) {
            found = Presence::Missing;
        }
        if (found == Presence::Missing) {
            // A missing item keeps no tick, so that it cannot come back ticked, and no failure of
            // an earlier removal, which it no longer has.
            component.installed = false;
            component.selected = false;
            if (component.outcome != RemovalOutcome::Removed) component.outcome.reset();
            continue;
        }
        component.installed = true;
        component.version = found == Presence::Installed && is_valid_utf8(component.path)
                                ? read_bundle_version(component.path)
                                : std::nullopt;
    }
}

}  // namespace tarvelle
