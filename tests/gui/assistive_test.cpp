// How the window answers assistive tools, and input that arrives while a removal run holds it.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <QWindow>
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gui/shown_window.hpp"
#include "main/images.hpp"
#include "main/runtime.hpp"
#include "main/view.hpp"
#include "main/widgets/check_indicator.hpp"
#include "main/widgets/styled_button.hpp"
#include "support/coded_state.hpp"
#include "support/print.hpp"
#include "support/recording_layer.hpp"
#include "support/temp_dir.hpp"

namespace tarvelle {
namespace {

using fixture::code_of;
using fixture::coded_product;

QAccessibleInterface* readout_of(QWidget& window, const char* name) {
    auto* widget = window.findChild<QWidget*>(QString::fromLatin1(name));
    if (widget == nullptr) {
        ADD_FAILURE() << "no widget " << name;
        return nullptr;
    }
    return QAccessible::queryAccessibleInterface(widget);
}

// What a screen reader's "Toggle" on a check box does: Qt's accessible action, as Orca and
// VoiceOver invoke it.
void toggle_action(QWidget& window, const char* row) {
    QAccessibleInterface* readout = readout_of(window, row);
    ASSERT_NE(readout, nullptr);
    QAccessibleActionInterface* actions = readout->actionInterface();
    ASSERT_NE(actions, nullptr);
    ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::toggleAction()));
    actions->doAction(QAccessibleActionInterface::toggleAction());
}

AppState in_memory(const std::vector<std::string_view>& codes) {
    const char* names[] = {"vessor3",     "kurlo",   "zenku",
                           "vessor live", "vessor2", "vessor (legacy)"};
    AppState state;
    std::size_t index = 0;
    for (std::string_view code : codes)
        state.products.push_back(coded_product(names[index++], code));
    return state;
}

class ShownWindow {
public:
    explicit ShownWindow(const AppState& state)
        : window(
              view(state), images, [] { return InputTime{0}; },
              [this](const Message& m, InputTime) { sent.push_back(m); }) {
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    Images images;
    std::vector<Message> sent;
    MainWindow window;
};

// A shown window that keeps each message with the time of its input, as `now` gives it.
class DatedWindow {
public:
    DatedWindow()
        : window(
              view(in_memory({"ii.iii"})), images, [this] { return now; },
              [this](const Message& m, InputTime arrived) { sent.emplace_back(m, arrived); }) {
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    InputTime now = 0;
    std::vector<std::pair<Message, InputTime>> sent;
    Images images;
    MainWindow window;
};

// A product that is no longer installed hides its "deselect all" and its rows; a screen reader
// that lists hidden objects must not find them ticked, enabled, focusable or offering an action.
TEST(AssistiveTools, HiddenControlsOfAProductNoLongerInstalledOfferNothing) {
    ShownWindow shown(in_memory({"xxixx."}));
    shown.window.show_view(view(in_memory({"......"})));

    for (const char* name :
         {"selection-0", "row-0-0", "row-0-1", "row-0-2", "row-0-3", "row-0-4", "row-0-5"}) {
        SCOPED_TRACE(name);
        QAccessibleInterface* readout = readout_of(shown.window, name);
        ASSERT_NE(readout, nullptr);
        EXPECT_FALSE(readout->state().checked);
        EXPECT_TRUE(readout->state().disabled);
        EXPECT_TRUE(readout->state().invisible);
        EXPECT_FALSE(readout->state().focusable);
        ASSERT_NE(readout->actionInterface(), nullptr);
        EXPECT_EQ(readout->actionInterface()->actionNames().join(", ").toStdString(), "");
    }
    // Shown again, they are offered again.
    shown.window.show_view(view(in_memory({"ii...."})));
    for (const char* name : {"selection-0", "row-0-0"}) {
        SCOPED_TRACE(name);
        QAccessibleInterface* readout = readout_of(shown.window, name);
        EXPECT_FALSE(readout->state().disabled);
        EXPECT_TRUE(readout->state().focusable);
        EXPECT_FALSE(readout->actionInterface()->actionNames().isEmpty());
    }
}

// The nearest group around an object, as a screen reader finds it walking up the tree.
QAccessibleInterface* group_around(QAccessibleInterface* object) {
    for (QAccessibleInterface* up = object->parent(); up != nullptr; up = up->parent()) {
        if (up->role() == QAccessible::Grouping) return up;
    }
    return nullptr;
}

// Each product's block is a group named by the product, so that entering it says which product
// its controls belong to; its selection button says which product it acts on. On screen the
// name stands beside the controls and says so to the eye.
TEST(AssistiveTools, EachProductIsAGroupNamedByTheProductAroundItsControls) {
    AppState state = in_memory({"ii.iii", "......", "i.i", "xi"});
    state.products[0].components[1].version = "3.1.4";
    state.products[2].components[0].version = "";  // read, but empty
    state.products[3].components[0].version = "1.9.12\n(beta)";
    ShownWindow shown(state);

    struct Case {
        int product;
        const char* group;
        const char* selection_description;  // none where no item is installed
        int rows;
    };
    const Case cases[] = {
        {0, "vessor3 3.1.4", "Selects every item of vessor3", 6},
        {1, "kurlo", nullptr, 0},
        {2, "zenku", "Selects every item of zenku", 3},
        // Read on one line, as it is shown.
        {3, "vessor live 1.9.12 (beta)", "Selects every item of vessor live", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group);
        const std::string index = std::to_string(c.product);
        QAccessibleInterface* group = readout_of(shown.window, ("product-" + index).c_str());
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(group->role(), QAccessible::Grouping);
        EXPECT_EQ(group->text(QAccessible::Name).toStdString(), c.group);

        QAccessibleInterface* selection = readout_of(shown.window, ("selection-" + index).c_str());
        EXPECT_EQ(group_around(selection), group);
        if (c.selection_description != nullptr) {
            EXPECT_EQ(selection->text(QAccessible::Name).toStdString(), "select all");
            EXPECT_EQ(selection->text(QAccessible::Description).toStdString(),
                      c.selection_description);
        } else {
            EXPECT_TRUE(selection->state().invisible);
        }
        for (int r = 0; r < c.rows; ++r) {
            const std::string row = "row-" + index + "-" + std::to_string(r);
            EXPECT_EQ(group_around(readout_of(shown.window, row.c_str())), group) << row;
        }
        // An empty version is no text to read.
        QAccessibleInterface* version = readout_of(shown.window, ("version-" + index).c_str());
        EXPECT_EQ(version->state().invisible, version->text(QAccessible::Name).isEmpty());
    }

    // "deselect all" says so too.
    state.products[2].components[0].selected = true;
    state.products[2].components[2].selected = true;
    shown.window.show_view(view(state));
    EXPECT_EQ(readout_of(shown.window, "selection-2")->text(QAccessible::Description).toStdString(),
              "Deselects every item of zenku");
}

TEST(AssistiveTools, ToggleSendsTheRowsMessageOnceAndTicksNothingByItself) {
    ShownWindow shown(in_memory({"ii.iii"}));
    auto* row = shown.window.findChild<StyledButton*>("row-0-1");

    toggle_action(shown.window, "row-0-1");
    EXPECT_EQ(shown.sent, (std::vector<Message>{ToggleComponent{0, 1}}));
    // Only a new view ticks it: the button shows what the view said, for the eye and the ear.
    EXPECT_FALSE(row->isChecked());
    EXPECT_FALSE(row->findChild<CheckIndicator*>()->checked());
    EXPECT_FALSE(readout_of(shown.window, "row-0-1")->state().checked);

    // A click is one message too, not one for the click and one for a tick.
    shown.sent.clear();
    QTest::mouseClick(row, Qt::LeftButton);
    EXPECT_EQ(shown.sent, (std::vector<Message>{ToggleComponent{0, 1}}));
    EXPECT_FALSE(row->isChecked());

    // A row that is not installed offers nothing.
    shown.sent.clear();
    shown.window.findChild<StyledButton*>("row-0-2")->toggle();
    EXPECT_TRUE(shown.sent.empty());
    EXPECT_FALSE(shown.window.findChild<StyledButton*>("row-0-2")->isChecked());
}

// A message goes with the time its input arrived, whenever its control sends it: a click with its
// press (an assistive "Press" clicks 100 ms later, from a timer; the pointer and Space on their
// release), "Toggle" and Return at once. The clock moves on between the two.
TEST(AssistiveTools, MessagesAreDatedFromTheArrivalOfTheirInput) {
    DatedWindow dated;
    InputTime& now = dated.now;
    std::vector<std::pair<Message, InputTime>>& sent = dated.sent;
    MainWindow& window = dated.window;
    const auto act = [&window](const char* control, const QString& action) {
        QAccessibleInterface* readout = readout_of(window, control);
        ASSERT_NE(readout, nullptr);
        readout->actionInterface()->doAction(action);
    };
    struct Case {
        const char* what;
        const char* control;
        Message message;
        std::function<void(QWidget*)> arrive;
        std::function<void(QWidget*)> finish;  // after the clock has moved on
    };
    const auto nothing = [](QWidget*) {};
    const auto until_released = [](QWidget* c) {
        EXPECT_TRUE(QTest::qWaitFor([c] { return !static_cast<QAbstractButton*>(c)->isDown(); }));
    };
    const Case cases[] = {
        {"assistive \"Press\" on a button", "selection-0", SetProductSelection{0, false},
         [&](QWidget*) { act("selection-0", QAccessibleActionInterface::pressAction()); },
         until_released},
        {"assistive \"Press\" on a row", "row-0-1", ToggleComponent{0, 1},
         [&](QWidget*) { act("row-0-1", QAccessibleActionInterface::pressAction()); },
         until_released},
        {"assistive \"Toggle\" on a row", "row-0-1", ToggleComponent{0, 1},
         [&](QWidget*) { act("row-0-1", QAccessibleActionInterface::toggleAction()); }, nothing},
        {"a pointer's press and release", "selection-0", SetProductSelection{0, false},
         [](QWidget* c) { QTest::mousePress(c, Qt::LeftButton); },
         [](QWidget* c) { QTest::mouseRelease(c, Qt::LeftButton); }},
        {"Space down and up", "row-0-1", ToggleComponent{0, 1},
         [](QWidget* c) { QTest::keyPress(c, Qt::Key_Space); },
         [](QWidget* c) { QTest::keyRelease(c, Qt::Key_Space); }},
        {"Return", "rescan", Rescan{}, [](QWidget* c) { QTest::keyClick(c, Qt::Key_Return); },
         nothing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* control = window.findChild<QWidget*>(c.control);
        ASSERT_NE(control, nullptr);
        sent.clear();
        const InputTime arrival = ++now;
        c.arrive(control);
        ++now;
        c.finish(control);
        EXPECT_EQ(sent, (std::vector<std::pair<Message, InputTime>>{{c.message, arrival}}));
    }
}

// A screen reader's "Press" twice in quick succession, as a user who presses again at once: two
// clicks, each dated by its own press, where Qt's own "Press" made one click, 100 ms after the
// second, with the first one's time.
TEST(AssistiveTools, EachPressIsAClickOfItsOwn) {
    DatedWindow dated;
    InputTime& now = dated.now;
    std::vector<std::pair<Message, InputTime>>& sent = dated.sent;
    MainWindow& window = dated.window;
    const std::pair<const char*, Message> controls[] = {
        {"selection-0", SetProductSelection{0, false}},
        {"row-0-1", ToggleComponent{0, 1}},
        {"rescan", Rescan{}},
    };
    for (const auto& [name, message] : controls) {
        SCOPED_TRACE(name);
        QAccessibleInterface* readout = readout_of(window, name);
        ASSERT_NE(readout, nullptr);
        sent.clear();
        now = 1;
        readout->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        now = 2;
        readout->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        auto* button = window.findChild<QAbstractButton*>(name);
        EXPECT_TRUE(QTest::qWaitFor([button] { return !button->isDown(); }));
        EXPECT_EQ(sent, (std::vector<std::pair<Message, InputTime>>{{message, 1}, {message, 2}}));
    }
}

TEST(AssistiveTools, ToggleTicksAndUnticksTheItemAndOffersRemovalWithIt) {
    fixture::RecordingLayer removal;
    Images images;
    Runtime runtime(in_memory({"iiiiii", "iiiiii"}), removal, images);
    runtime.window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&runtime.window()));
    QAccessibleInterface* uninstall = readout_of(runtime.window(), "uninstall");

    toggle_action(runtime.window(), "row-1-3");
    QCoreApplication::processEvents();  // delivers the message the row posted
    EXPECT_EQ(code_of(runtime.state())[1], "iiixii");
    EXPECT_TRUE(readout_of(runtime.window(), "row-1-3")->state().checked);
    EXPECT_TRUE(runtime.window().findChild<StyledButton*>("row-1-3")->isChecked());
    EXPECT_FALSE(uninstall->state().disabled);

    toggle_action(runtime.window(), "row-1-3");
    QCoreApplication::processEvents();
    EXPECT_EQ(code_of(runtime.state())[1], "iiiiii");
    EXPECT_FALSE(readout_of(runtime.window(), "row-1-3")->state().checked);
    EXPECT_TRUE(uninstall->state().disabled);
    EXPECT_EQ(removal.acquires(), 0);
}

// A screen reader asks for the number of children, then for each child in a later call. The
// scroll area must give the same answers between the two, whatever the window does meanwhile,
// and no object for an index outside them.
TEST(AssistiveTools, ScrollAreaKeepsItsChildrenWhenItsScrollBarGoes) {
    const AppState everything =
        in_memory({"iiiiii", "iiiiii", "iiiiii", "iiiiii", "iiiiii", "iiiiii"});
    const AppState nothing =
        in_memory({"......", "......", "......", "......", "......", "......"});
    ShownWindow shown(everything);
    auto* area = shown.window.findChild<QAbstractScrollArea*>("list-scroll");
    ASSERT_NE(area, nullptr);
    ASSERT_TRUE(area->verticalScrollBar()->isVisible()) << "the full list should scroll";
    QAccessibleInterface* readout = QAccessible::queryAccessibleInterface(area);
    const int count = readout->childCount();

    shown.window.show_view(view(nothing));
    QCoreApplication::processEvents();  // the list is laid out again, and the scroll bar goes
    ASSERT_FALSE(area->verticalScrollBar()->isVisible());

    EXPECT_EQ(readout->childCount(), count);
    for (int index = 0; index < count; ++index) EXPECT_NE(readout->child(index), nullptr);
    EXPECT_EQ(readout->child(count), nullptr);
    EXPECT_EQ(readout->child(count + 5), nullptr);
    EXPECT_EQ(readout->child(-1), nullptr);
    // The scroll bar's place is still there, and says it is not shown.
    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(area->verticalScrollBar());
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->state().invisible);
}

// The window announces itself as the application's frame, by its title; the logo says the
// vendor's name, and the subtitle reads without the space that only lays it out.
TEST(AssistiveTools, WindowLogoAndSubtitleArePresentedByWhatTheyAre) {
    ShownWindow shown(in_memory({"ii.iii"}));
    struct Case {
        QWidget* widget;
        QAccessible::Role role;
        const char* name;
    };
    const Case cases[] = {
        {&shown.window, QAccessible::Window, "tarvelle uninstaller"},
        {shown.window.findChild<QWidget*>("logo"), QAccessible::Graphic, "tarvelle"},
        {shown.window.findChild<QWidget*>("subtitle"), QAccessible::StaticText,
         "plug-in uninstaller"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.widget, nullptr);
        QAccessibleInterface* readout = QAccessible::queryAccessibleInterface(c.widget);
        ASSERT_NE(readout, nullptr);
        EXPECT_EQ(readout->role(), c.role);
        EXPECT_EQ(readout->text(QAccessible::Name), QString(c.name));
        // Each is reached from its parent, as a screen reader walks the tree.
        ASSERT_NE(readout->parent(), nullptr);
        EXPECT_GE(readout->parent()->indexOfChild(readout), 0);
    }
}

// Clicks that wait while a removal run holds the window. Posted here during the run, as the window
// system hands them over once the run lets go of the thread.
TEST(BusyHold, InputMadeDuringARunIsDroppedAndTheWindowAnswersAfterIt) {
    fixture::RuntimeOnDisk on_disk({"iiiiii", "iiiiii"});
    Runtime& runtime = on_disk.runtime;
    fixture::RecordingLayer& removal = on_disk.removal;
    MainWindow& window = runtime.window();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // A click on the control under the pointer at the time, kurlo's first row, then a press on
    // "uninstall selected".
    const auto post_click = [](QWidget* control) {
        const QPointF at = control->rect().center();
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QCoreApplication::postEvent(
                control,
                new QMouseEvent(type, at, at, control->mapToGlobal(at), Qt::LeftButton,
                                type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                Qt::NoModifier));
        }
    };
    removal.on_call = [&](const fixture::LayerCall& call) {
        if (call.kind != fixture::LayerCall::Kind::Acquire) return;
        post_click(window.findChild<QWidget*>("row-1-0"));
        post_click(window.findChild<QWidget*>("uninstall"));
    };
    QTest::mouseClick(window.findChild<QWidget*>("selection-0"), Qt::LeftButton);
    QCoreApplication::processEvents();
    ASSERT_EQ(code_of(runtime.state())[0], "xxxxxx");

    QTest::mouseClick(window.findChild<QWidget*>("uninstall"), Qt::LeftButton);
    QCoreApplication::processEvents();  // the run
    removal.on_call = nullptr;
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();

    EXPECT_EQ(removal.acquires(), 1);
    EXPECT_EQ(code_of(runtime.state()), (std::vector<std::string>{"......", "iiiiii"}));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    // Input after the run is the user's again.
    QTest::mouseClick(window.findChild<QWidget*>("row-1-0"), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(code_of(runtime.state())[1], "xiiiii");
}

}  // namespace
}  // namespace tarvelle
