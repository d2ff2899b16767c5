#include "main/boot.hpp"

#include "plugin/home_folder.hpp"
#include "plugin/scan.hpp"

namespace tarvelle {

AppState boot() {
    std::optional<std::string> home = home_folder();
    std::vector<Product> catalogue = build_catalogue(home);
    return boot(std::move(catalogue), std::move(home));
}

AppState boot(std::vector<Product> catalogue, std::optional<std::string> home) {
    AppState state{std::move(catalogue), std::move(home)};
    scan_products(state.products);
    return state;
}

}  // namespace tarvelle
