#include "main/fonts.hpp"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QRawFont>

namespace tarvelle {
namespace {

// The 'head' table carries each file's own checksum and dates: equal tables, same file.
QByteArray head_of(const QRawFont& font) {
    return font.fontTable("head");
}

TEST(Fonts, EachWeightResolvesToItsEmbeddedFile) {
    struct Case {
        FontFace face;
        const char* style;
    };
    for (const Case c : {Case{FontFace::Regular, "Regular"}, Case{FontFace::Medium, "Medium"}}) {
        SCOPED_TRACE(c.style);
        const QFont requested = TextStyle{c.face, 24, 1.1}.font();
        const QRawFont resolved = QRawFont::fromFont(requested);
        const QRawFont embedded(embedded_font_data(c.face), 24);
        ASSERT_TRUE(embedded.isValid());
        EXPECT_EQ(head_of(resolved), head_of(embedded));
        EXPECT_EQ(QFontInfo(requested).family(), brand_family());
        EXPECT_EQ(QFontInfo(requested).styleName(), c.style);
    }
    EXPECT_NE(head_of(QRawFont(embedded_font_data(FontFace::Regular), 16)),
              head_of(QRawFont(embedded_font_data(FontFace::Medium), 16)));
}

TEST(Fonts, DefaultFontIsTheGenericSansSerifAt16Pixels) {
    const QFont font = default_font();
    QFont generic;
    generic.setStyleHint(QFont::SansSerif);
    EXPECT_EQ(font.pixelSize(), 16);
    EXPECT_EQ(QFontInfo(font).family(), generic.defaultFamily());
    EXPECT_EQ(font.weight(), QFont::Normal);
}

}  // namespace
}  // namespace tarvelle
