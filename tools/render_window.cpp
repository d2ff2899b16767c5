// Draws the main window offscreen into a PNG file, for machines without a display and for the
// README's picture:
//
//   tarvelle-render-window <file.png>            the window as the program opens it here
//   tarvelle-render-window <file.png> --example  an example with some plug-ins installed
//
// Nothing is removed: the window is drawn once and no click reaches it.
#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <cstdio>
#include <cstring>
#include <memory>

#include "macOS/authorization.hpp"
#include "main/application.hpp"
#include "main/boot.hpp"
#include "main/images.hpp"
#include "main/runtime.hpp"

namespace tarvelle {
namespace {

class NoAuthorization final : public AuthorizationService {
public:
    std::unique_ptr<Authorization> acquire() override { return nullptr; }
};

void mark(Product& product, std::initializer_list<ComponentKind> installed, const char* version,
          std::initializer_list<ComponentKind> ticked = {}) {
    for (Component& component : product.components) {
        for (const ComponentKind kind : installed) {
            if (component.kind == kind) {
                component.installed = true;
                if (kind <= ComponentKind::Aax) component.version = version;
            }
        }
        for (const ComponentKind kind : ticked) component.selected |= component.kind == kind;
    }
}

// Marked in memory only: the disk is not looked at.
AppState example_state() {
    using enum ComponentKind;
    AppState state{build_catalogue(std::string("/Users/you"))};
    auto& products = state.products;
    mark(products[0], {Vst3, AudioUnit, Aax, FactoryPresets, UserSettings}, "3.2.1", {Vst3, Aax});
    mark(products[1], {Vst3, AudioUnit, FactoryPresets}, "2.0.4");
    mark(products[3], {Aax}, "1.1.0", {Aax});
    mark(products[4], {Vst3, Vst2, AudioUnit, FactoryPresetsAndSettings}, "2.6.0");
    return state;
}

}  // namespace
}  // namespace tarvelle

int main(int argc, char** argv) {
    using namespace tarvelle;
    const bool example = argc == 3 && std::strcmp(argv[2], "--example") == 0;
    if (argc != 2 && !example) {
        std::fprintf(stderr, "usage: %s <file.png> [--example]\n", argv[0]);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt's notes about the offscreen platform are of no interest here; only a fatal one is.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type == QtFatalMsg) std::fprintf(stderr, "%s\n", qPrintable(text));
    });
    const Application application(argv[0]);

    NoAuthorization no_authorization;
    Images images;
    Runtime runtime(example ? example_state() : boot(), no_authorization, images);
    runtime.window().show();
    QApplication::processEvents();
    if (!runtime.window().grab().toImage().save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "could not write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
