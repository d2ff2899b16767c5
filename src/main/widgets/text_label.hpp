#pragma once

#include <QLabel>

namespace tarvelle {

// Plain text in one font with a fixed line height, in the palette's text colour. Never read as
// markup: product names are shown exactly as they are.
class TextLabel : public QLabel {
  public:
    TextLabel(const QFont& font, int line_height, QWidget* parent = nullptr);

    // Replaces the text only when it differs, so that an unchanged label is not laid out again.
    void set_text(const QString& text);
};

}  // namespace tarvelle
