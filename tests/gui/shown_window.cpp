#include "gui/shown_window.hpp"

#include <QTest>

#include "main/boot.hpp"
#include "support/bundle_fixture.hpp"
#include "support/coded_state.hpp"

namespace tarvelle::fixture {

void ShownWindow::show_with(std::initializer_list<Installed> installed) {
    std::vector<Product> catalogue = catalogue_under(dir.path());
    for (const Installed& item : installed) {
        for (const Component& component : catalogue[item.product].components) {
            if (component.kind == item.kind) {
                write_bundle(component.path, xml_plist_with_version(item.version));
            }
        }
    }
    runtime = std::make_unique<Runtime>(boot(std::move(catalogue), (dir / "home").string()),
                                        removal, images);
    window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
}

}  // namespace tarvelle::fixture
