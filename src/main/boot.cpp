#include "main/boot.hpp"

#include "plugin/scan.hpp"

namespace tarvelle {

AppState boot() {
    return boot(build_catalogue());
}

AppState boot(std::vector<Product> catalogue) {
    AppState state{std::move(catalogue)};
    for (Product& product : state.products) scan_components(product.components);
    return state;
}

}  // namespace tarvelle
