#include "support/coded_state.hpp"

#include <stdexcept>

namespace tarvelle::fixture {

namespace fs = std::filesystem;

namespace {

struct Letter {
    bool installed;  // what the state says
    bool selected;
    bool on_disk;
};

Letter read_letter(char letter) {
    switch (letter) {
        case 'i': return {true, false, true};
        case 'x': return {true, true, true};
        case '.': return {false, false, false};
        case 's': return {false, true, false};
        case 'G': return {true, true, false};
        case 'N': return {false, false, true};
    }
    throw std::invalid_argument(std::string("unknown component letter ") + letter);
}

}  // namespace

Product coded_product(std::string name, std::string_view code) {
    Product product{std::move(name), {}};
    for (std::size_t i = 0; i < code.size(); ++i) {
        const Letter letter = read_letter(code[i]);
        product.components.push_back(Component{
            .path = "/nowhere/" + product.name + "/" + std::to_string(i),
            .installed = letter.installed,
            .selected = letter.selected,
            .kind = static_cast<ComponentKind>(i % 8),
        });
    }
    return product;
}

AppState coded_state_on_disk(const fs::path& root,
                             std::initializer_list<std::string_view> products) {
    AppState state;
    std::size_t index = 0;
    for (const std::string_view code : products) {
        const std::string name = "product" + std::to_string(index++);
        Product product = coded_product(name, code);
        for (std::size_t i = 0; i < code.size(); ++i) {
            const fs::path path = root / name / ("item" + std::to_string(i));
            product.components[i].path = path.string();
            if (read_letter(code[i]).on_disk) fs::create_directories(path);
        }
        state.products.push_back(std::move(product));
    }
    return state;
}

std::vector<std::string> code_of(const AppState& state) {
    std::vector<std::string> codes;
    for (const Product& product : state.products) {
        std::string code;
        for (const Component& c : product.components) {
            code += c.installed ? (c.selected ? 'x' : 'i') : (c.selected ? 's' : '.');
        }
        codes.push_back(code);
    }
    return codes;
}

std::vector<Product> catalogue_under(const fs::path& root) {
    const std::string home = (root / "home").string();
    std::vector<Product> products = build_catalogue(home);
    for (Product& product : products) {
        for (Component& component : product.components) {
            if (component.path.rfind(home, 0) != 0) component.path = root.string() + component.path;
        }
    }
    return products;
}

std::string outcome_text(const Component& component) {
    if (!component.outcome) return "-";
    if (*component.outcome == RemovalOutcome::Removed) return "removed";
    return std::string(*failure_text(*component.outcome));
}

}  // namespace tarvelle::fixture
