// How the runtime takes messages: through the event loop, and only those that the view on screen
// offers at that moment.
#include "main/runtime.hpp"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QCoreApplication>
#include <QTest>
#include <string>
#include <vector>

#include "gui/shown_window.hpp"
#include "support/coded_state.hpp"
#include "support/print.hpp"
#include "support/recording_layer.hpp"

namespace tarvelle {
namespace {

using fixture::code_of;
using Codes = std::vector<std::string>;

// vessor3 with its AAX missing; kurlo not installed at all.
const std::initializer_list<std::string_view> kStart = {"ii.iii", "......"};

// Messages posted together, as a quick run of clicks or a screen reader's actions leaves them in
// the queue, before the event loop delivers any of them.
TEST(Runtime, AppliesOnlyWhatTheViewOnScreenOffers) {
    struct Case {
        const char* what;
        std::vector<Message> posted;
        Codes after;
        int acquires = 0;
    };
    const Case cases[] = {
        {"a row of an installed item", {ToggleComponent{0, 0}}, {"xi.iii", "......"}},
        {"a row of an item not installed", {ToggleComponent{0, 2}}, {"ii.iii", "......"}},
        {"a row of a product not installed", {ToggleComponent{1, 0}}, {"ii.iii", "......"}},
        {"a product beyond the list", {ToggleComponent{6, 0}}, {"ii.iii", "......"}},
        {"\"select all\" of a product not installed",
         {SetProductSelection{1, false}},
         {"ii.iii", "......"}},
        {"\"deselect all\" while \"select all\" is shown",
         {SetProductSelection{0, true}},
         {"ii.iii", "......"}},
        {"\"uninstall selected\" with nothing ticked", {Uninstall{}}, {"ii.iii", "......"}},
        {"\"select all\" twice: the second one was made on a view now gone",
         {SetProductSelection{0, false}, SetProductSelection{0, false}},
         {"xx.xxx", "......"}},
        {"a tick, then the \"uninstall selected\" that it offers",
         {ToggleComponent{0, 0}, Uninstall{}},
         {".i.iii", "......"},
         1},
        {"a tick posted before a run ended",
         {ToggleComponent{0, 0}, Uninstall{}, ToggleComponent{0, 1}},
         {".i.iii", "......"},
         1},
        {"a tick posted before a rescan ended",
         {Rescan{}, ToggleComponent{0, 0}},
         {"ii.iii", "......"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fixture::RuntimeOnDisk on_disk(kStart);
        Runtime& runtime = on_disk.runtime;
        fixture::RecordingLayer& removal = on_disk.removal;
        for (const Message& message : c.posted) runtime.post(message);
        EXPECT_EQ(code_of(runtime.state()), (Codes{"ii.iii", "......"})) << "applied at once";

        QCoreApplication::processEvents();
        EXPECT_EQ(code_of(runtime.state()), c.after);
        EXPECT_EQ(removal.acquires(), c.acquires);
    }
}

// Whatever reaches the window while a removal run holds the thread (clicks, a screen reader's
// action, the queue handed out meanwhile) runs no update inside the run, and none after it.
TEST(Runtime, NoUpdateRunsInsideAnother) {
    fixture::RuntimeOnDisk on_disk({"iiiiii", "iiiiii"});
    Runtime& runtime = on_disk.runtime;
    fixture::RecordingLayer& removal = on_disk.removal;
    MainWindow& window = runtime.window();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const auto control = [&window](const char* name) {
        return window.findChild<QWidget*>(QString::fromLatin1(name));
    };
    QTest::mouseClick(control("selection-0"), Qt::LeftButton);
    QCoreApplication::processEvents();
    ASSERT_EQ(code_of(runtime.state())[0], "xxxxxx");

    int runs = 0;
    Codes inside_run;
    removal.on_call = [&](const fixture::LayerCall& call) {
        if (call.kind != fixture::LayerCall::Kind::Acquire || ++runs > 1) return;
        // Handlers that run inside the update, as a nested event loop would run them: a click
        // on kurlo's first row, a screen reader's "Toggle" on its second, "uninstall selected".
        QTest::mouseClick(control("row-1-0"), Qt::LeftButton);
        QAccessible::queryAccessibleInterface(control("row-1-1"))
            ->actionInterface()
            ->doAction(QAccessibleActionInterface::toggleAction());
        QTest::mouseClick(control("uninstall"), Qt::LeftButton);
        // And the queue handed out, as the busy pointer's hold does.
        runtime.post(Uninstall{});
        QCoreApplication::sendPostedEvents();
        inside_run = code_of(runtime.state());
    };
    QTest::mouseClick(control("uninstall"), Qt::LeftButton);
    QCoreApplication::processEvents();
    removal.on_call = nullptr;
    QCoreApplication::processEvents();

    EXPECT_EQ(runs, 1);
    EXPECT_EQ(inside_run, (Codes{"xxxxxx", "iiiiii"}));
    EXPECT_EQ(code_of(runtime.state()), (Codes{"......", "iiiiii"}));

    // Afterwards the window is the user's again.
    QTest::mouseClick(control("row-1-0"), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(code_of(runtime.state())[1], "xiiiii");
}

}  // namespace
}  // namespace tarvelle
