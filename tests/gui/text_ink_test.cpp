// Text is never cut by its line box: a font taller than its line (a product name is Medium 24
// in a line of 26 px) draws its descenders and brackets in full, and the layout stays as given.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <memory>
#include <string>

#include "gui/shown_window.hpp"
#include "main/boot.hpp"
#include "main/fonts.hpp"
#include "main/images.hpp"
#include "main/runtime.hpp"
#include "main/view.hpp"
#include "main/widgets/styled_button.hpp"
#include "main/widgets/text_label.hpp"
#include "main/window.hpp"
#include "support/bundle_fixture.hpp"
#include "support/coded_state.hpp"
#include "support/recording_layer.hpp"
#include "support/temp_dir.hpp"

namespace tarvelle {
namespace {

const QColor kInk(18, 42, 75);

// Where a text sits in the window: its line box, and how far into its control it starts.
struct TextCase {
    const char* widget;
    QFont font;
    int line_height;
    int text_left;  // the button's padding, or the row's check box and gap
    const char* text;
};

// vessor3's VST3 is installed and ticked: its rows, "select all" and "uninstall selected" are
// shown and enabled, and kurlo shows "Not installed.".
class TextInkTest : public fixture::ShownWindow {
protected:
    void SetUp() override {
        show_with({{0, ComponentKind::Vst3}, {0, ComponentKind::AudioUnit}});
        runtime->post(ToggleComponent{0, 0});
        QCoreApplication::processEvents();
    }
};

// The pixels of `window` around the line box of a text, and the same text drawn there without
// any clip: on the window's own surface, sampled row by row just left of the text, in the same
// font, colour, box and alignment as the control draws it.
struct Drawn {
    QImage shown;
    QImage unclipped;
};

Drawn draw_both(const QImage& window, const TextCase& c, const QRect& line_box) {
    const int room = 3;  // more than any font here overflows its line, less than any spacing
    const int width = static_cast<int>(QFontMetricsF(c.font).horizontalAdvance(c.text)) + 1;
    const QRect region(line_box.left(), line_box.top() - room, width, line_box.height() + 2 * room);
    Drawn drawn{window.copy(region), QImage(region.size(), window.format())};
    for (int y = 0; y < region.height(); ++y) {
        const QColor surface = window.pixelColor(region.left() - 1, region.top() + y);
        for (int x = 0; x < region.width(); ++x) drawn.unclipped.setPixelColor(x, y, surface);
    }
    QPainter painter(&drawn.unclipped);
    painter.setFont(c.font);
    painter.setPen(kInk);
    painter.drawText(QRectF(0, room, 4 * width, line_box.height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip,
                     QString::fromUtf8(c.text));
    return drawn;
}

// Pixels that differ clearly, and the rows they lie in, counted from the top of the line box.
std::string differences(const Drawn& drawn, int room) {
    int count = 0;
    std::string rows;
    for (int y = 0; y < drawn.shown.height(); ++y) {
        int in_row = 0;
        for (int x = 0; x < drawn.shown.width(); ++x) {
            const QColor a = drawn.shown.pixelColor(x, y), b = drawn.unclipped.pixelColor(x, y);
            const int difference =
                std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                          std::abs(a.blue() - b.blue())});
            in_row += difference > 24;
        }
        if (in_row > 0) rows += " " + std::to_string(y - room) + ":" + std::to_string(in_row);
        count += in_row;
    }
    return count == 0 ? std::string() : std::to_string(count) + " pixels, by row:" + rows;
}

TEST_F(TextInkTest, EveryTextStyleDrawsItsWholeInk) {
    const TextStyle subtitle{FontFace::Regular, 20, 1.3}, name{FontFace::Medium, 24, 1.1},
        version{FontFace::Regular, 16, 1.3}, selection{FontFace::Medium, 14, 1.3},
        row{FontFace::Regular, kDefaultTextSize, 1.3}, uninstall{FontFace::Medium, 18, 1.3};
    const TextCase cases[] = {
        {"subtitle", subtitle.font(), subtitle.height(), 0, "(plug-in) jaggy query)"},
        {"name-0", name.font(), name.height(), 0, "vessor (legacy)"},
        // Its accents reach above the line, which is the top of the product's block.
        {"name-1", name.font(), name.height(), 0, "Ångström (Éj)"},
        // kurlo's: beside vessor3's name and "select all", a wide font leaves a version no room.
        {"version-1", version.font(), version.height(), 0, "(1.0 qj)"},
        {"selection-0", selection.font(), selection.height(), 10, "(jaggy)"},
        {"row-0-1", row.font(), row.height(), 18 + 4, "(Factory) presets jpgy)"},
        {"uninstall", uninstall.font(), uninstall.height(), 20, "(uninstall) jaggy)"},
        {"note-1", default_font(), line_height_pixels(kDefaultTextSize, 1.3), 0,
         "(Not) quite gjpy)"},
    };
    MainWindow& window = runtime->window();
    LabelWidths widths;
    for (const TextCase& c : cases) {
        QWidget* widget = window.findChild<QWidget*>(c.widget);
        ASSERT_NE(widget, nullptr) << c.widget;
        if (auto* label = dynamic_cast<TextLabel*>(widget)) {
            label->set_text(QString::fromUtf8(c.text));
        } else {
            static_cast<StyledButton*>(widget)->set_label(QString::fromUtf8(c.text), c.font,
                                                          c.line_height, widths);
        }
    }
    QTest::qWait(20);  // lays the window out for the new texts
    const QImage image = window.grab().toImage();

    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.widget);
        QWidget* widget = window.findChild<QWidget*>(c.widget);
        // The line box is centred in the control, as the text is.
        const QRect control(widget->mapTo(&window, QPoint(0, 0)), widget->size());
        const int top = control.top() + (control.height() - c.line_height) / 2;
        const QRect line_box(control.left() + c.text_left, top, control.width(), c.line_height);
        EXPECT_EQ(differences(draw_both(image, c, line_box), 3), "");
    }
}

// vessor3 shows its rows, so its note has not been made. Once it shows one, the note draws its
// whole ink inside its block, even where its text reaches further than its font, and further
// than the name above it: U+23B7 and U+2A1C, from fallback fonts, reach up and down. Hidden
// again, it leaves the window as it was, to the pixel.
TEST_F(TextInkTest, NoteShownLaterDrawsItsWholeInkAndHiddenLeavesNoTrace) {
    MainWindow& window = runtime->window();
    ASSERT_EQ(window.findChild<QWidget*>("note-0"), nullptr);
    const QImage before = window.grab().toImage();

    const char* text = "(Not) quite gjpy) \u2A1C\u23B7";
    WindowView later = view(runtime->state());
    later.products[0].selection.reset();
    later.products[0].rows.clear();
    later.products[0].note = text;
    window.show_view(later);
    QTest::qWait(20);  // lays the window out for the note

    const TextCase note{"note-0", default_font(), line_height_pixels(kDefaultTextSize, 1.3), 0,
                        text};
    const QRect control = place("note-0");
    ASSERT_TRUE(find("note-0")->isVisible());
    // Nothing of the label is cut by its block.
    EXPECT_TRUE(place("product-0").contains(control))
        << "the note reaches " << find<TextLabel>("note-0")->overflow() << " px beyond its line";
    const QRect line_box(control.left(), control.top() + (control.height() - note.line_height) / 2,
                         control.width(), note.line_height);
    EXPECT_EQ(differences(draw_both(window.grab().toImage(), note, line_box), 3), "");

    window.show_view(view(runtime->state()));
    QTest::qWait(20);
    EXPECT_FALSE(find("note-0")->isVisible());
    EXPECT_TRUE(window.grab().toImage() == before);
}

}  // namespace
}  // namespace tarvelle
