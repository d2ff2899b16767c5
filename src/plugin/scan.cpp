#include "plugin/scan.hpp"

#include <sys/stat.h>

#include "plugin/bundle_version.hpp"
#include "plugin/utf8.hpp"

namespace tarvelle {

void scan_components(std::span<Component> components) {
    for (Component& component : components) {
        struct stat info {};
        if (::stat(component.path.c_str(), &info) != 0) {
            component.installed = false;
            continue;
        }
        component.installed = true;
        component.version = is_valid_utf8(component.path)
                                ? read_bundle_version(component.path)
                                : std::nullopt;
    }
}

}  // namespace tarvelle
