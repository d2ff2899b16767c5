#pragma once

#include <gtest/gtest.h>

#include <QRect>
#include <QString>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "main/images.hpp"
#include "main/runtime.hpp"
#include "main/window.hpp"
#include "plugin/catalogue.hpp"
#include "support/coded_state.hpp"
#include "support/recording_layer.hpp"
#include "support/temp_dir.hpp"

namespace tarvelle::fixture {

// A product's item of one kind, by the product's position in the catalogue.
struct Installed {
    std::size_t product;
    ComponentKind kind;
    const char* version = "1.0";
};

// The real window over the whole catalogue moved into a temporary folder (the home folder is its
// "home" folder), with the given items on
// disk as bundles, scanned at start-up and shown as a person finds it. Removal goes to a
// recording layer.
class ShownWindow : public testing::Test {
protected:
    void show_with(std::initializer_list<Installed> installed);

    MainWindow& window() { return runtime->window(); }
    const std::vector<Product>& products() { return runtime->state().products; }

    template <class Widget = QWidget>
    Widget* find(const char* name) {
        auto* widget = window().findChild<Widget*>(QString::fromLatin1(name));
        if (widget == nullptr) ADD_FAILURE() << "no widget " << name;
        return widget;
    }

    // Where a control sits in the window.
    QRect place(const char* name) {
        QWidget* widget = find(name);
        return QRect(widget->mapTo(&window(), QPoint(0, 0)), widget->size());
    }

    TempDir dir;
    RecordingLayer removal;
    Images images;
    std::unique_ptr<Runtime> runtime;
};

// The real runtime over a state written in the coded letters (support/coded_state.hpp), with
// its items on disk in a temporary folder and removal going to a recording layer. Not shown.
struct RuntimeOnDisk {
    explicit RuntimeOnDisk(std::initializer_list<std::string_view> products)
        : runtime(coded_state_on_disk(dir.path(), products), removal, images) {}

    TempDir dir;
    RecordingLayer removal;
    Images images;
    Runtime runtime;
};

}  // namespace tarvelle::fixture
