// A button is as wide as its label in its own font: labels measured once are shared between the
// buttons of a window, and a text shown in two fonts, or two texts in one font, must not take each
// other's width.
#include "main/widgets/styled_button.hpp"

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <cmath>
#include <memory>
#include <vector>

#include "main/fonts.hpp"
#include "main/theme.hpp"

namespace tarvelle {
namespace {

TEST(StyledButton, EachLabelIsMeasuredInItsOwnFont) {
    const QFont medium = TextStyle{FontFace::Medium, 14, 1.3}.font();
    const QFont regular = TextStyle{FontFace::Regular, 16, 1.3}.font();
    const QFont larger = TextStyle{FontFace::Medium, 18, 1.3}.font();
    struct Case {
        QString text;
        QFont font;
    };
    // Repeats come after what they repeat, so that they are answered from what was measured.
    const Case cases[] = {
        {QStringLiteral("select all"), medium},
        {QStringLiteral("select all"), regular},
        {QStringLiteral("select all"), larger},
        {QStringLiteral("deselect all"), medium},
        {QStringLiteral("Factory presets and settings"), regular},
        {QStringLiteral("select all"), medium},
        {QStringLiteral("Factory presets and settings"), regular},
    };
    const QMargins padding(10, 2, 10, 2);
    LabelWidths widths;  // one for all, as a window shares it between its buttons
    std::vector<std::unique_ptr<StyledButton>> buttons;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString() + " in " + c.font.toString().toStdString());
        auto button = std::make_unique<StyledButton>(selection_button_style(), padding);
        button->set_label(c.text, c.font, 18, widths);
        const int expected =
            static_cast<int>(std::ceil(QFontMetricsF(c.font).horizontalAdvance(c.text)));
        EXPECT_EQ(button->sizeHint().width(), padding.left() + expected + padding.right());
        buttons.push_back(std::move(button));
    }
    // The same text in a larger font is wider: the fonts really differ.
    EXPECT_LT(buttons[0]->sizeHint().width(), buttons[2]->sizeHint().width());
}

}  // namespace
}  // namespace tarvelle
