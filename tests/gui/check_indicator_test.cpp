#include "main/widgets/check_indicator.hpp"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

namespace tarvelle {
namespace {

QImage drawn(QSizeF size, bool checked, bool disabled) {
    QImage image(20, 20, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paint_check_indicator(painter, size, checked, disabled);
    return image;
}

int alpha_at(const QImage& image, int x, int y) {
    return qAlpha(image.pixel(x, y));
}

TEST(CheckIndicator, DrawsOutlineAndFilledSquareByState) {
    struct Case {
        const char* name;
        bool checked;
        bool disabled;
        int outline_alpha;  // on the outline's left side, halfway down
        int centre_alpha;
    };
    const Case cases[] = {
        {"Unchecked", false, false, 191, 0},
        {"Checked", true, false, 191, 255},
        {"DisabledUnchecked", false, true, 96, 0},
        // a tick on an item that has gone still shows at full strength
        {"DisabledChecked", true, true, 96, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage image = drawn(QSizeF(18, 18), c.checked, c.disabled);
        // The 1.5 wide outline around x = 1 covers three quarters of pixel column 1.
        EXPECT_NEAR(alpha_at(image, 1, 9), c.outline_alpha, 2);
        EXPECT_EQ(alpha_at(image, 9, 9), c.centre_alpha);
        if (c.checked) {
            EXPECT_EQ(image.pixelColor(9, 9), QColor(18, 42, 75));
        }
        EXPECT_EQ(alpha_at(image, 0, 0), 0);  // the rounded corner stays clear
    }
}

TEST(CheckIndicator, DrawsNothingBelowOnePixel) {
    for (const QSizeF size : {QSizeF(0.5, 18), QSizeF(18, 0.9), QSizeF(0, 0)}) {
        const QImage image = drawn(size, true, false);
        bool clear = true;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) clear = clear && alpha_at(image, x, y) == 0;
        }
        EXPECT_TRUE(clear) << size.width() << " x " << size.height();
    }
}

}  // namespace
}  // namespace tarvelle
