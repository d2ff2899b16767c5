#pragma once

#include <QByteArray>
#include <QFont>
#include <QString>

namespace tarvelle {

// The two faces of the brand family compiled into the program.
enum class FontFace { Regular, Medium };

// Hands both embedded files to the text engine from memory, Regular first, then Medium. False
// when the engine refused one; text then falls back to what the system has.
bool register_embedded_fonts();

// The bytes of an embedded font file, exactly as built in.
QByteArray embedded_font_data(FontFace face);

// The family the window asks for; the Medium file is found through its typographic family name.
QString brand_family();

// One text style: face, size in logical pixels and line height as a multiple of the size.
struct TextStyle {
    FontFace face = FontFace::Regular;
    int size = 16;
    double line_height = 1.3;

    QFont font() const;
    int height() const;
};

// The generic sans-serif family at 16 px: the font of text that names no family.
QFont default_font();

inline constexpr int kDefaultTextSize = 16;

// The height of a line of text of `size` pixels with a line height `factor`.
int line_height_pixels(int size, double factor);

}  // namespace tarvelle
