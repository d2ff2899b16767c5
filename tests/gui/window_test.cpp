#include "main/window.hpp"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWindow>
#include <filesystem>
#include <memory>

#include "gui/shown_window.hpp"
#include "main/boot.hpp"
#include "main/images.hpp"
#include "main/runtime.hpp"
#include "main/widgets/check_indicator.hpp"
#include "main/widgets/styled_button.hpp"
#include "main/widgets/text_label.hpp"
#include "support/bundle_fixture.hpp"
#include "support/coded_state.hpp"
#include "support/print.hpp"
#include "support/recording_layer.hpp"
#include "support/temp_dir.hpp"

namespace tarvelle {
namespace {

namespace fs = std::filesystem;
using fixture::code_of;

Component& component_of(std::vector<Product>& products, std::size_t product, ComponentKind kind) {
    for (Component& component : products[product].components) {
        if (component.kind == kind) return component;
    }
    throw std::logic_error("no such component");
}

void put_on_disk(const Component& component, const char* version) {
    fixture::write_bundle(component.path, fixture::xml_plist_with_version(version));
}

QColor blend(QColor over, qreal alpha, QColor under) {
    return QColor::fromRgbF(over.redF() * alpha + under.redF() * (1 - alpha),
                            over.greenF() * alpha + under.greenF() * (1 - alpha),
                            over.blueF() * alpha + under.blueF() * (1 - alpha));
}

void expect_colour(const QImage& image, QPoint at, QColor expected) {
    const QColor actual = image.pixelColor(at);
    EXPECT_LE(std::abs(actual.red() - expected.red()), 2) << at.x() << "," << at.y();
    EXPECT_LE(std::abs(actual.green() - expected.green()), 2) << at.x() << "," << at.y();
    EXPECT_LE(std::abs(actual.blue() - expected.blue()), 2) << at.x() << "," << at.y();
}

// The whole catalogue, moved into a temporary folder. On disk: vessor3's VST3 (3.2.1) and
// AudioUnit (3.2.0); nothing of the other products.
class WindowTest : public fixture::ShownWindow {
protected:
    void SetUp() override {
        show_with({{0, ComponentKind::Vst3, "3.2.1"}, {0, ComponentKind::AudioUnit, "3.2.0"}});
    }

    // Where the layout put a text: its line, which the label overflows when its font is taller.
    QRect line(const char* name) {
        const int overflow = dynamic_cast<TextLabel&>(*find(name)).overflow();
        return place(name).adjusted(0, overflow, 0, -overflow);
    }

    // A click where the user would make it: on the window, at the middle of the control.
    void click(const char* name) {
        QTest::mouseClick(window().windowHandle(), Qt::LeftButton, Qt::NoModifier,
                          place(name).center());
        QCoreApplication::processEvents();  // the control posted its message; this delivers it
    }

    CheckIndicator* indicator(const char* row) { return find(row)->findChild<CheckIndicator*>(); }

    // Closes the alert of a run that left an item behind, as Return does.
    void close_alert() {
        QWidget* alert = find("run-alert");
        ASSERT_TRUE(alert->isVisible());
        QTest::keyClick(alert, Qt::Key_Return);
        QCoreApplication::processEvents();
        ASSERT_FALSE(alert->isVisible());
    }
};

TEST_F(WindowTest, IsFixedAt400By640WithCloseAndMinimiseButNoZoom) {
    EXPECT_EQ(window().size(), QSize(400, 640));
    EXPECT_EQ(window().minimumSize(), QSize(400, 640));
    EXPECT_EQ(window().maximumSize(), QSize(400, 640));
    EXPECT_EQ(window().windowTitle(), QString("tarvelle uninstaller"));
    const Qt::WindowFlags flags = window().windowFlags();
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
}

TEST_F(WindowTest, LayoutPlacesEveryPart) {
    EXPECT_EQ(place("logo"), QRect(20, 20, 200, 44));
    EXPECT_EQ(place("rescan"), QRect(348, 20, 32, 32));  // right edge at the padding
    EXPECT_EQ(line("subtitle").topLeft(), QPoint(20, 20 + 44 + 8));
    EXPECT_EQ(line("subtitle").height(), 26);  // 20 px at 1.3

    const QRect panel = place("list-panel");
    const QRect remove = place("uninstall");
    EXPECT_EQ(panel.topLeft(), QPoint(20, 72 + 26 + 12));
    EXPECT_EQ(panel.width(), 360);
    EXPECT_EQ(panel.bottom() + 1 + 20, remove.top());
    EXPECT_EQ(remove.bottom() + 1, 620);
    EXPECT_EQ(remove.height(), 10 + 23 + 10);                          // 18 px at 1.3, padding 10
    EXPECT_LE(std::abs(remove.left() + remove.right() + 1 - 400), 1);  // centred

    // Panel padding 4, list padding 8; the header is as high as the name (24 px at 1.1), then 6.
    EXPECT_EQ(line("name-0").topLeft(), panel.topLeft() + QPoint(12, 12));
    EXPECT_EQ(line("name-0").height(), 26);
    const QRect first_row = place("row-0-0");
    EXPECT_EQ(first_row.topLeft(), panel.topLeft() + QPoint(12, 12 + 26 + 6));
    EXPECT_EQ(first_row.height(), 21);
    const QWidget* box = indicator("row-0-0");
    EXPECT_EQ(box->geometry(), QRect(0, 1, 18, 18));
    EXPECT_EQ(place("row-0-1").top(), first_row.bottom() + 1 + 4);
}

TEST_F(WindowTest, ProductListScrollsInsideThePanel) {
    auto* scroll = find<QScrollArea>("list-scroll");
    const QRect panel = place("list-panel");
    ASSERT_GT(scroll->verticalScrollBar()->maximum(), 0);
    EXPECT_TRUE(scroll->verticalScrollBar()->isVisible());
    EXPECT_EQ(scroll->verticalScrollBar()->width(), 10);

    // The scroller darkens while the pointer is anywhere over the bar.
    QScrollBar* bar = scroll->verticalScrollBar();
    const QPoint on_scroller = bar->mapTo(&window(), QPoint(5, 10));
    const QPoint on_rail = bar->mapTo(&window(), QPoint(5, bar->height() - 5));
    expect_colour(window().grab().toImage(), on_scroller, QColor(213, 210, 208));
    QTest::mouseMove(window().windowHandle(), on_rail);
    expect_colour(window().grab().toImage(), on_scroller, QColor(196, 193, 190));
    expect_colour(window().grab().toImage(), on_rail, QColor(255, 255, 255));  // no rail drawn

    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    EXPECT_EQ(place("list-panel"), panel);
    EXPECT_EQ(place("uninstall").bottom() + 1, 620);
    EXPECT_LT(place("name-0").top(), panel.top());  // scrolled out of sight above
}

TEST_F(WindowTest, ShowsNamesVersionsNotesAndRows) {
    EXPECT_EQ(find<QLabel>("name-0")->text(), QString("vessor3"));
    EXPECT_EQ(find<QLabel>("version-0")->text(), QString("3.2.1"));
    EXPECT_EQ(find<StyledButton>("selection-0")->text(), QString("select all"));
    // A product that has never shown its note has none, and has not asked for its font.
    EXPECT_EQ(window().findChild<QWidget*>("note-0"), nullptr);
    EXPECT_EQ(find<StyledButton>("row-0-3")->text(), QString("Factory presets"));
    EXPECT_FALSE(find("row-0-3")->isEnabled());

    EXPECT_EQ(find<QLabel>("name-1")->text(), QString("kurlo"));
    EXPECT_EQ(find<QLabel>("version-1")->text(), QString());
    EXPECT_FALSE(find("selection-1")->isVisible());
    EXPECT_TRUE(find("note-1")->isVisible());
    EXPECT_EQ(find<QLabel>("note-1")->text(), QString("Not installed."));
    EXPECT_EQ(window().findChild<QWidget*>("row-1-0"), nullptr);
    EXPECT_FALSE(find("uninstall")->isEnabled());
}

TEST_F(WindowTest, ControlsSendTheMessageOfTheLatestView) {
    std::vector<Message> sent;
    AppState state = AppState{products()};
    state.products[0].components[0].selected = true;
    MainWindow recording(
        view(state), images, [] { return InputTime{0}; },
        [&](const Message& m, InputTime) { sent.push_back(m); });
    recording.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&recording));

    struct Case {
        const char* control;
        std::optional<Message> message;
    };
    const Case cases[] = {
        {"row-0-1", ToggleComponent{0, 1}},
        {"row-0-0", ToggleComponent{0, 0}},
        {"row-0-2", std::nullopt},  // not installed: disabled
        {"selection-0", SetProductSelection{0, false}},
        {"rescan", Rescan{}},
        {"uninstall", Uninstall{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        sent.clear();
        QWidget* control = recording.findChild<QWidget*>(c.control);
        ASSERT_NE(control, nullptr);
        QTest::mouseClick(recording.windowHandle(), Qt::LeftButton, Qt::NoModifier,
                          control->mapTo(&recording, control->rect().center()));
        const std::vector<Message> expected =
            c.message ? std::vector<Message>{*c.message} : std::vector<Message>{};
        EXPECT_EQ(sent, expected);
    }
    // The window shows nothing new by itself: only a new view changes it.
    EXPECT_FALSE(recording.findChild<StyledButton*>("row-0-1")->isChecked());

    // With everything installed ticked, the same button now clears the ticks.
    state.products[0].components[1].selected = true;
    recording.show_view(view(state));
    sent.clear();
    QTest::mouseClick(recording.findChild<QWidget*>("selection-0"), Qt::LeftButton);
    const std::vector<Message> clear_ticks{SetProductSelection{0, true}};
    EXPECT_EQ(sent, clear_ticks);
}

TEST_F(WindowTest, ClickingARowTicksItAndOffersRemoval) {
    QWidget* row = find("row-0-0");
    click("row-0-0");

    EXPECT_EQ(code_of(runtime->state())[0], "xi....");
    EXPECT_EQ(find("row-0-0"), row);  // the same widget, brought up to date
    EXPECT_TRUE(find<StyledButton>("row-0-0")->isChecked());
    EXPECT_TRUE(indicator("row-0-0")->checked());
    EXPECT_TRUE(find("uninstall")->isEnabled());

    click("row-0-0");
    EXPECT_EQ(code_of(runtime->state())[0], "ii....");
    EXPECT_FALSE(indicator("row-0-0")->checked());
    EXPECT_FALSE(find("uninstall")->isEnabled());
}

TEST_F(WindowTest, DisabledRowChangesNothing) {
    const auto before = code_of(runtime->state());
    click("row-0-2");
    EXPECT_EQ(code_of(runtime->state()), before);
    EXPECT_FALSE(indicator("row-0-2")->checked());
}

TEST_F(WindowTest, SelectAllThenDeselectAll) {
    click("selection-0");
    EXPECT_EQ(code_of(runtime->state())[0], "xx....");
    EXPECT_EQ(find<StyledButton>("selection-0")->text(), QString("deselect all"));
    EXPECT_TRUE(indicator("row-0-1")->checked());

    click("selection-0");
    EXPECT_EQ(code_of(runtime->state())[0], "ii....");
    EXPECT_EQ(find<StyledButton>("selection-0")->text(), QString("select all"));
}

TEST_F(WindowTest, RescanShowsWhatAppearedOnDisk) {
    std::vector<Product> copy = products();
    put_on_disk(component_of(copy, 1, ComponentKind::AudioUnit), "2.0.4");
    fs::remove_all(component_of(copy, 0, ComponentKind::Vst3).path);

    click("rescan");

    EXPECT_EQ(code_of(runtime->state())[1], ".i....");
    EXPECT_FALSE(find("note-1")->isVisible());
    EXPECT_TRUE(find("row-1-1")->isEnabled());
    EXPECT_FALSE(find("row-1-0")->isEnabled());
    EXPECT_EQ(find<QLabel>("version-1")->text(), QString("2.0.4"));
    EXPECT_EQ(find<QLabel>("version-0")->text(), QString("3.2.0"));  // the VST3 has gone
    EXPECT_EQ(removal.acquires(), 0);
}

TEST_F(WindowTest, UninstallRemovesTheTickedItemsUnderABusyCursor) {
    std::optional<Qt::CursorShape> cursor_during_run;
    removal.on_call = [&](const fixture::LayerCall& call) {
        if (call.kind != fixture::LayerCall::Kind::Acquire) return;
        const QCursor* cursor = QGuiApplication::overrideCursor();
        cursor_during_run = cursor ? std::optional(cursor->shape()) : std::nullopt;
    };
    click("selection-0");
    const std::string vst3 = products()[0].components[0].path;

    click("uninstall");

    EXPECT_EQ(removal.acquires(), 1);
    EXPECT_EQ(cursor_during_run, Qt::WaitCursor);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(fs::exists(vst3));
    EXPECT_EQ(code_of(runtime->state())[0], "......");
    EXPECT_TRUE(find("note-0")->isVisible());
    EXPECT_FALSE(find("selection-0")->isVisible());
    EXPECT_FALSE(find("uninstall")->isEnabled());
}

TEST_F(WindowTest, RefusedUninstallKeepsTicksAndRestoresTheCursor) {
    fixture::RecordingLayer refusing;
    refusing.refuse = true;
    Runtime refused(AppState{products()}, refusing, images);
    refused.post(ToggleComponent{0, 0});
    refused.post(Uninstall{});
    QCoreApplication::processEvents();
    EXPECT_EQ(refusing.acquires(), 1);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(refused.window().findChild<StyledButton*>("row-0-0")->isChecked());
}

// Each row tells, on hover and to assistive tools, what it will delete; a row whose removal
// failed says so until that row is removed again.
TEST_F(WindowTest, RowsDescribeTheirPathAndAFailedRemoval) {
    const QString root = QString::fromStdString(dir.path().string());
    const QString failed = QStringLiteral("\nCould not be removed. It is still installed.");
    const auto expect_description = [&](const char* row, const QString& expected) {
        SCOPED_TRACE(row);
        QWidget* button = find(row);
        EXPECT_EQ(button->toolTip(), expected);
        QAccessibleInterface* readout = QAccessible::queryAccessibleInterface(button);
        ASSERT_NE(readout, nullptr);
        EXPECT_EQ(readout->text(QAccessible::Description), expected);
    };
    const std::pair<const char*, QString> paths[] = {
        {"row-0-0", root + "/Library/Audio/Plug-Ins/VST3/vessor3.vst3"},
        {"row-0-1", root + "/Library/Audio/Plug-Ins/Components/vessor3.component"},
        {"row-0-2", root + "/Library/Application Support/Avid/Audio/Plug-Ins/vessor3.aaxplugin"},
        {"row-0-3", root + "/Library/Application Support/tarvelle/vessor3"},
        {"row-0-4", "~/Library/Application Support/tarvelle/vessor3"},
        {"row-0-5", "~/Documents/tarvelle/vessor3"},
    };
    for (const auto& [row, path] : paths) expect_description(row, path);

    // The remove tool leaves the VST3 in place.
    removal.remove_tool = fixture::RecordingLayer::RemoveTool::LeavesItem;
    click("row-0-0");
    click("uninstall");
    close_alert();
    EXPECT_TRUE(find("row-0-0")->isEnabled());
    expect_description("row-0-0", paths[0].second + failed);
    expect_description("row-0-1", paths[1].second);

    // A removal of another row, failing too, leaves the first failure where it is.
    click("row-0-1");
    click("uninstall");
    close_alert();
    expect_description("row-0-0", paths[0].second + failed);
    expect_description("row-0-1", paths[1].second + failed);

    // Removed at last: the row says only what it stood for.
    removal.remove_tool = fixture::RecordingLayer::RemoveTool::Deletes;
    click("row-0-0");
    click("uninstall");
    EXPECT_FALSE(find("row-0-0")->isEnabled());
    expect_description("row-0-0", paths[0].second);
    expect_description("row-0-1", paths[1].second + failed);
}

TEST_F(WindowTest, PictureHasItsColoursWhereTheyBelong) {
    const QColor background(248, 246, 244), white(255, 255, 255), accent(166, 203, 219),
        ink(18, 42, 75);
    const QRect panel = place("list-panel");
    const QRect remove = place("uninstall");
    const QPoint left_of_label(remove.left() + 10, remove.center().y());

    QImage image = window().grab().toImage();
    expect_colour(image, QPoint(5, 5), background);
    expect_colour(image, QPoint(10, 400), background);
    expect_colour(image, QPoint(panel.left() + 2, panel.center().y()), white);
    expect_colour(image, left_of_label, blend(accent, 0.5, background));  // disabled
    expect_colour(image, place("row-0-0").topLeft() + QPoint(9, 10), white);

    click("row-0-0");
    image = window().grab().toImage();
    expect_colour(image, left_of_label, blend(accent, 0.8, background));
    expect_colour(image, place("row-0-0").topLeft() + QPoint(9, 10), ink);  // filled check box
    expect_colour(image, place("row-0-1").topLeft() + QPoint(9, 10), white);
}

TEST_F(WindowTest, ButtonColoursFollowHoverAndPress) {
    const QColor background(248, 246, 244), white(255, 255, 255), accent(166, 203, 219),
        stone(229, 226, 225);
    QWindow* handle = window().windowHandle();
    // Inside the round button, clear of its icon.
    const QPoint on_rescan = place("rescan").topLeft() + QPoint(4, 16);
    const QPoint on_selection = place("selection-0").topLeft() + QPoint(6, 11);

    expect_colour(window().grab().toImage(), on_rescan, blend(accent, 0.8, background));
    QTest::mouseMove(handle, on_rescan);
    expect_colour(window().grab().toImage(), on_rescan, accent);
    QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, on_rescan);
    expect_colour(window().grab().toImage(), on_rescan, blend(accent, 0.8, background));
    QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, on_rescan);

    // The selection button grows lighter under the pointer.
    expect_colour(window().grab().toImage(), on_selection, stone);
    QTest::mouseMove(handle, on_selection);
    expect_colour(window().grab().toImage(), on_selection, blend(stone, 0.75, white));
}

TEST_F(WindowTest, AssistiveToolsReadRowsAsCheckBoxes) {
    click("row-0-0");
    struct Case {
        const char* widget;
        QAccessible::Role role;
        const char* name;
        bool checked;
        bool disabled;
    };
    const Case cases[] = {
        {"row-0-0", QAccessible::CheckBox, "VST3", true, false},
        {"row-0-1", QAccessible::CheckBox, "AudioUnit", false, false},
        {"row-0-2", QAccessible::CheckBox, "AAX", false, true},
        {"rescan", QAccessible::Button, "rescan", false, false},
        {"uninstall", QAccessible::Button, "uninstall selected", false, false},
        {"selection-0", QAccessible::Button, "select all", false, false},
        {"name-0", QAccessible::StaticText, "vessor3", false, false},
        {"version-0", QAccessible::StaticText, "3.2.1", false, false},
        {"note-1", QAccessible::StaticText, "Not installed.", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.widget);
        QAccessibleInterface* readout = QAccessible::queryAccessibleInterface(find(c.widget));
        ASSERT_NE(readout, nullptr);
        EXPECT_EQ(readout->role(), c.role);
        EXPECT_EQ(readout->text(QAccessible::Name), QString(c.name));
        EXPECT_EQ(bool(readout->state().checked), c.checked);
        EXPECT_EQ(bool(readout->state().disabled), c.disabled);
    }
}

}  // namespace
}  // namespace tarvelle
