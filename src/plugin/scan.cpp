#include "plugin/scan.hpp"

#include <sys/stat.h>

#include "plugin/bundle_version.hpp"
#include "plugin/utf8.hpp"

namespace tarvelle {

void scan_components(std::span<Component> components) {
    for (Component& component : components) {
        struct stat info {};
        if (::stat(component.path.c_str(), &info) != 0) {
            // A missing item keeps no tick, so that it cannot come back ticked, and no failure of
            // an earlier removal, which it no longer has.
            component.installed = false;
            component.selected = false;
            if (component.outcome != RemovalOutcome::Removed) component.outcome.reset();
            continue;
        }
        component.installed = true;
        component.version =
            is_valid_utf8(component.path) ? read_bundle_version(component.path) : std::nullopt;
    }
}

}  // namespace tarvelle
