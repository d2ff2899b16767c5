// The window worked from the keyboard alone: the focus order, the keys that press controls,
// scrolling the focused control into view, and the ring that marks the focus.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QKeySequence>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWindow>
#include <memory>
#include <string>
#include <vector>

#include "gui/shown_window.hpp"
#include "main/boot.hpp"
#include "main/images.hpp"
#include "main/runtime.hpp"
#include "main/widgets/styled_button.hpp"
#include "main/window.hpp"
#include "support/bundle_fixture.hpp"
#include "support/coded_state.hpp"
#include "support/print.hpp"
#include "support/recording_layer.hpp"
#include "support/temp_dir.hpp"

namespace tarvelle {
namespace {

using fixture::code_of;

const QColor kInk(18, 42, 75);
const QColor kBackground(248, 246, 244);
const QColor kWhite(255, 255, 255);

bool near(QColor actual, QColor expected) {
    return std::abs(actual.red() - expected.red()) <= 3 &&
           std::abs(actual.green() - expected.green()) <= 3 &&
           std::abs(actual.blue() - expected.blue()) <= 3;
}

std::string rgb(QColor colour) {
    return QString("rgb(%1, %2, %3)")
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue())
        .toStdString();
}

std::string name_of(const QWidget* widget) {
    return widget == nullptr ? "(none)" : widget->objectName().toStdString();
}

// The catalogue in a temporary folder, with on disk: vessor3's VST3 and AudioUnit, and the VST2
// of the last product, "vessor (legacy)". The window is shown and active, as a person finds it.
class KeyboardTest : public fixture::ShownWindow {
protected:
    void SetUp() override {
        show_with(
            {{0, ComponentKind::Vst3}, {0, ComponentKind::AudioUnit}, {5, ComponentKind::Vst2}});
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
    }

    // A key as the window system delivers it, then whatever it queued (a scroll, a new view).
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(window().windowHandle(), key, modifiers);
        QCoreApplication::processEvents();
    }

    void click(const char* name) {
        QTest::mouseClick(window().windowHandle(), Qt::LeftButton, Qt::NoModifier,
                          place(name).center());
        QCoreApplication::processEvents();
    }

    // Presses Tab (or Shift+Tab) until the focus is back where it started; the controls met.
    std::vector<std::string> round_trip(bool forward) {
        std::vector<std::string> met;
        const QWidget* start = QApplication::focusWidget();
        for (int i = 0; i < 40; ++i) {
            press(Qt::Key_Tab, forward ? Qt::NoModifier : Qt::ShiftModifier);
            met.push_back(name_of(QApplication::focusWidget()));
            if (QApplication::focusWidget() == start) break;
        }
        return met;
    }

    void focus_with_tab(const char* name) {
        for (int i = 0; i < 40 && QApplication::focusWidget() != find(name); ++i) {
            press(Qt::Key_Tab);
        }
        ASSERT_EQ(name_of(QApplication::focusWidget()), name);
    }
};

TEST_F(KeyboardTest, TabReachesEveryEnabledControlInReadingOrder) {
    // The first control has the focus as the window opens, as in any Qt window.
    EXPECT_EQ(name_of(QApplication::focusWidget()), "rescan");

    // Hidden and disabled controls are passed over: the products with nothing installed, the
    // rows of items that are not installed, and "uninstall selected" while nothing is ticked.
    const std::vector<std::string> forward{"selection-0", "row-0-0", "row-0-1",
                                           "selection-5", "row-5-1", "rescan"};
    EXPECT_EQ(round_trip(true), forward);
    const std::vector<std::string> backward{"row-5-1", "selection-5", "row-0-1",
                                            "row-0-0", "selection-0", "rescan"};
    EXPECT_EQ(round_trip(false), backward);

    // Ticking an item from the keyboard enables "uninstall selected", last in the order.
    focus_with_tab("row-0-1");
    press(Qt::Key_Space);
    EXPECT_EQ(code_of(runtime->state())[0], "ix....");
    EXPECT_EQ(name_of(QApplication::focusWidget()), "row-0-1");
    const std::vector<std::string> with_uninstall{"selection-5", "row-5-1", "uninstall", "rescan",
                                                  "selection-0", "row-0-0", "row-0-1"};
    EXPECT_EQ(round_trip(true), with_uninstall);

    // Rows that a rescan brings take their place in the order.
    for (const Component& component : runtime->state().products[1].components) {
        if (component.kind == ComponentKind::AudioUnit) {
            fixture::write_bundle(component.path, fixture::xml_plist_with_version("2.0"));
        }
    }
    focus_with_tab("rescan");
    press(Qt::Key_Space);
    EXPECT_EQ(code_of(runtime->state())[1], ".i....");
    const std::vector<std::string> with_kurlo{"selection-0", "row-0-0",   "row-0-1",
                                              "selection-1", "row-1-1",   "selection-5",
                                              "row-5-1",     "uninstall", "rescan"};
    EXPECT_EQ(round_trip(true), with_kurlo);
}

TEST_F(KeyboardTest, KeysSendTheMessageOfAClickExactlyOnce) {
    std::vector<Message> sent;
    AppState state{runtime->state().products};
    state.products[0].components[0].selected = true;
    MainWindow recording(
        view(state), images, [] { return InputTime{0}; },
        [&](const Message& m, InputTime) { sent.push_back(m); });
    recording.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&recording));

    struct Case {
        const char* control;
        Qt::Key key;
        std::optional<Message> message;
    };
    const Case cases[] = {
        {"row-0-0", Qt::Key_Space, ToggleComponent{0, 0}},
        {"row-0-1", Qt::Key_Space, ToggleComponent{0, 1}},
        {"row-0-1", Qt::Key_Return, std::nullopt},  // a check box answers to Space alone
        {"selection-0", Qt::Key_Space, SetProductSelection{0, false}},
        {"selection-0", Qt::Key_Return, SetProductSelection{0, false}},
        {"rescan", Qt::Key_Space, Rescan{}},
        {"rescan", Qt::Key_Return, Rescan{}},
        {"uninstall", Qt::Key_Space, Uninstall{}},
        {"uninstall", Qt::Key_Return, Uninstall{}},
        {"uninstall", Qt::Key_Enter, Uninstall{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.control) + " " + QKeySequence(c.key).toString().toStdString());
        sent.clear();
        QWidget* control = recording.findChild<QWidget*>(c.control);
        ASSERT_NE(control, nullptr);
        control->setFocus(Qt::TabFocusReason);
        QTest::keyClick(recording.windowHandle(), c.key);
        const std::vector<Message> expected =
            c.message ? std::vector<Message>{*c.message} : std::vector<Message>{};
        EXPECT_EQ(sent, expected);
    }
    // As with a click, the window shows nothing new by itself.
    EXPECT_FALSE(recording.findChild<StyledButton*>("row-0-1")->isChecked());
}

TEST_F(KeyboardTest, FocusedRowIsScrolledIntoView) {
    auto* scroll = window().findChild<QScrollArea*>("list-scroll");
    ASSERT_GT(scroll->verticalScrollBar()->maximum(), 0);
    const auto in_view = [&](const char* name) {
        const QRect seen(scroll->viewport()->mapTo(&window(), QPoint(0, 0)),
                         scroll->viewport()->size());
        return seen.contains(place(name));
    };
    EXPECT_FALSE(in_view("row-5-1"));

    press(Qt::Key_Tab, Qt::ShiftModifier);  // from "rescan" back to the last row
    ASSERT_EQ(name_of(QApplication::focusWidget()), "row-5-1");
    EXPECT_TRUE(in_view("row-5-1"));
    EXPECT_FALSE(in_view("selection-0"));

    press(Qt::Key_Tab);
    press(Qt::Key_Tab);
    ASSERT_EQ(name_of(QApplication::focusWidget()), "selection-0");
    EXPECT_TRUE(in_view("selection-0"));
}

// The ring around a control: its left edge in the middle of the control's height, just outside
// it, and the pixel one further out, which only the window's own surface covers.
struct RingSpot {
    QPoint on_ring;
    QPoint outside;
};

RingSpot ring_spot(const QRect& control) {
    const int y = control.center().y();
    return {QPoint(control.left() - 2, y), QPoint(control.left() - 5, y)};
}

TEST_F(KeyboardTest, RingMarksTheKeyboardFocusOnlyAndGoesAtAClick) {
    struct Case {
        const char* control;
        QColor surface;  // around the control
    };
    // In the order Tab reaches them from "rescan".
    const Case cases[] = {
        {"selection-0", kWhite},
        {"row-0-0", kWhite},
        {"uninstall", kBackground},
        {"rescan", kBackground},
    };
    const auto expect_no_ring = [&](const char* when) {
        SCOPED_TRACE(when);
        const QImage image = window().grab().toImage();
        for (const Case& c : cases) {
            SCOPED_TRACE(c.control);
            if (find(c.control)->visibleRegion().isEmpty()) continue;  // scrolled out of sight
            const RingSpot spot = ring_spot(place(c.control));
            EXPECT_TRUE(near(image.pixelColor(spot.on_ring), c.surface))
                << rgb(image.pixelColor(spot.on_ring));
        }
    };

    // The window opens with the focus on "rescan", and no mark: the keyboard was not used.
    ASSERT_EQ(name_of(QApplication::focusWidget()), "rescan");
    expect_no_ring("as the window opens");

    // Clicks never move the focus nor show the mark.
    click("row-0-0");
    click("selection-0");
    click("row-0-1");
    click("rescan");
    EXPECT_EQ(code_of(runtime->state())[0], "xi....");
    EXPECT_EQ(name_of(QApplication::focusWidget()), "rescan");
    expect_no_ring("after clicks");

    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        focus_with_tab(c.control);
        const RingSpot spot = ring_spot(place(c.control));
        QImage image = window().grab().toImage();
        EXPECT_TRUE(near(image.pixelColor(spot.on_ring), kInk))
            << rgb(image.pixelColor(spot.on_ring));
        EXPECT_TRUE(near(image.pixelColor(spot.outside), c.surface))
            << rgb(image.pixelColor(spot.outside));
        if (std::string(c.control) == "uninstall") {
            // The ring follows the pill's round end: the corner of its bounds stays clear.
            const QPoint corner = place(c.control).topLeft() - QPoint(2, 2);
            EXPECT_TRUE(near(image.pixelColor(corner), c.surface)) << rgb(image.pixelColor(corner));
        }
    }

    // A click anywhere, even off every control, takes the mark away.
    QTest::mouseClick(window().windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(300, 80));
    EXPECT_EQ(name_of(QApplication::focusWidget()), "rescan");
    expect_no_ring("after a click beside the controls");

    // Space on the focused control shows it again, since the keyboard is in use.
    focus_with_tab("row-0-0");
    click("row-0-1");
    expect_no_ring("after a click on another row");
    EXPECT_EQ(code_of(runtime->state())[0], "xx....");
    press(Qt::Key_Space);
    EXPECT_EQ(code_of(runtime->state())[0], "ix....");
    const QImage image = window().grab().toImage();
    EXPECT_TRUE(near(image.pixelColor(ring_spot(place("row-0-0")).on_ring), kInk));
}

// Presses a control as a screen reader's "Press" does: a click that leaves the focus and the
// keyboard's ring where they are. Then lets the message and the update it brings run.
void press_aside(QWidget& control) {
    static_cast<QAbstractButton&>(control).click();
    QCoreApplication::processEvents();
}

// An update that takes away the focused control moves the focus once, to the next control it
// still offers in reading order, else the one before, and the ring follows it. Qt alone hands the
// focus on from control to control as the update hides and disables them one by one.
TEST_F(KeyboardTest, FocusOfAControlAnUpdateTakesAwayMovesOnceToTheNextOffered) {
    struct Case {
        const char* what;
        std::vector<const char*> ticked;  // rows and "select all" buttons pressed first
        const char* focused;  // reached with Tab; "uninstall selected" is pressed with Space
        std::vector<std::string> moves;  // the focus changes the removal run brings
    };
    const Case cases[] = {
        // vessor3 goes, its "deselect all" and rows with it; the next is vessor (legacy)'s.
        {"vessor3's deselect all", {"selection-0"}, "selection-0", {"selection-5"}},
        // Everything goes: nothing is left in the list, and rescan is before it.
        {"the last row", {"selection-0", "selection-5"}, "row-5-1", {"rescan"}},
        // Nothing is left ticked: "uninstall selected" hands the focus on as Tab does, and the
        // list stays where it is.
        {"uninstall selected", {"selection-0"}, "uninstall", {"rescan"}},
        // Only vessor3's VST3 goes: the focus stays in the list, on the row after it.
        {"a row", {"row-0-0"}, "row-0-0", {"row-0-1"}},
        // vessor (legacy)'s only item goes, with its "select all": there is no next control in
        // the list, and the one before is vessor3's last row.
        {"the last product's row", {"row-5-1"}, "row-5-1", {"row-0-1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        show_with(
            {{0, ComponentKind::Vst3}, {0, ComponentKind::AudioUnit}, {5, ComponentKind::Vst2}});
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
        for (const char* control : c.ticked) press_aside(*find(control));
        focus_with_tab(c.focused);

        std::vector<std::string> moves;
        const QMetaObject::Connection watch =
            QObject::connect(qApp, &QApplication::focusChanged,
                             [&moves](QWidget*, QWidget* now) { moves.push_back(name_of(now)); });
        if (std::string(c.focused) == "uninstall") {
            press(Qt::Key_Space);
        } else {
            press_aside(*find("uninstall"));
        }
        QObject::disconnect(watch);
        EXPECT_EQ(moves, c.moves);

        QCoreApplication::processEvents();  // the control is scrolled into view
        const QImage image = window().grab().toImage();
        const QPoint on_ring = ring_spot(place(c.moves.back().c_str())).on_ring;
        EXPECT_TRUE(near(image.pixelColor(on_ring), kInk)) << rgb(image.pixelColor(on_ring));
    }
}

void collect_accessible(QAccessibleInterface* object, std::vector<QObject*>& objects) {
    objects.push_back(object->object());
    for (int i = 0; i < object->childCount(); ++i) collect_accessible(object->child(i), objects);
}

TEST_F(KeyboardTest, RingIsNoObjectForAssistiveTools) {
    focus_with_tab("row-0-1");
    // The ring is the widget shown around the row, whatever it is made of.
    const QRect around = place("row-0-1").adjusted(-3, -3, 3, 3);
    QWidget* ring = nullptr;
    for (QWidget* widget : window().findChildren<QWidget*>()) {
        if (widget->isVisible() &&
            QRect(widget->mapTo(&window(), QPoint(0, 0)), widget->size()) == around) {
            ring = widget;
        }
    }
    ASSERT_NE(ring, nullptr);

    // A screen reader walking the window never meets it, shown or not.
    std::vector<QObject*> objects;
    collect_accessible(QAccessible::queryAccessibleInterface(&window()), objects);
    EXPECT_EQ(std::count(objects.begin(), objects.end(), ring), 0);
}

}  // namespace
}  // namespace tarvelle
