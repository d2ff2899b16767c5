#include "main/fonts.hpp"

#include <QFontDatabase>
#include <QResource>
#include <cmath>

#include "main/font_config.hpp"

namespace tarvelle {

namespace {

QString resource_of(FontFace face) {
    return face == FontFace::Regular ? QStringLiteral(":/tarvelle/fonts/regular.ttf")
                                     : QStringLiteral(":/tarvelle/fonts/medium.ttf");
}

}  // namespace

QByteArray embedded_font_data(FontFace face) {
    return QResource(resource_of(face)).uncompressedData();
}

bool register_embedded_fonts() {
    bool registered = true;
    for (const FontFace face : {FontFace::Regular, FontFace::Medium}) {
        registered =
            QFontDatabase::addApplicationFontFromData(embedded_font_data(face)) >= 0 && registered;
    }
    return registered;
}

QString brand_family() {
    return QString::fromUtf8(kBrandFontFamily);
}

QFont TextStyle::font() const {
    QFont font;
    font.setFamilies({brand_family()});
    font.setWeight(face == FontFace::Medium ? QFont::Medium : QFont::Normal);
    font.setPixelSize(size);
    return font;
}

int TextStyle::height() const {
    return line_height_pixels(size, line_height);
}

QFont default_font() {
    QFont font;
    font.setStyleHint(QFont::SansSerif);
    // The platform's own answer to "sans-serif": fontconfig's match here, Helvetica on macOS.
    const QString family = font.defaultFamily();
    if (!family.isEmpty()) font.setFamilies({family});
    font.setWeight(QFont::Normal);
    font.setStyle(QFont::StyleNormal);
    font.setStretch(QFont::Unstretched);
    font.setPixelSize(kDefaultTextSize);
    return font;
}

int line_height_pixels(int size, double factor) {
    return static_cast<int>(std::lround(size * factor));
}

}  // namespace tarvelle
