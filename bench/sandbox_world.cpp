#include "sandbox_world.hpp"

#include <linux/magic.h>
#include <sys/vfs.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "plugin/scan.hpp"

namespace tarvelle::bench {

void require_sandbox(std::string_view benchmark) {
    struct statfs info {};
    if (::statfs("/Library", &info) != 0 || info.f_type != TMPFS_MAGIC) {
        std::fprintf(stderr,
                     "%.*s: run it inside the sandbox (scripts/bench), never on a real "
                     "/Library\n",
                     static_cast<int>(benchmark.size()), benchmark.data());
        std::exit(2);
    }
}

std::vector<Product> scanned_catalogue_with_everything_installed(std::string_view benchmark) {
    require_sandbox(benchmark);
    std::vector<Product> products = build_catalogue();
    for (Product& product : products) {
        scan_components(product.components);
        for (const Component& component : product.components) {
            if (!component.installed) {
                std::fprintf(stderr, "%.*s: the sandbox lacks %s\n",
                             static_cast<int>(benchmark.size()), benchmark.data(),
                             component.path.c_str());
                std::exit(2);
            }
        }
    }
    return products;
}

}  // namespace tarvelle::bench
