#pragma once

#include <QLabel>

class QBoxLayout;

namespace tarvelle {

// Plain text in one font with a fixed line height, in the palette's text colour. Never read as
// markup: product names are shown exactly as they are.
//
// A font can be taller than its line (a product name is Medium 24 in a line of 26 px). The
// label is then taller than its line by what the font needs above and below, with the text
// centred as in the line, and the layout places only its line (`add_to`): so no text is cut and
// the spacing around it stays as given.
class TextLabel : public QLabel {
  public:
    TextLabel(const QFont& font, int line_height, QWidget* parent = nullptr);

    // Replaces the text only when it differs, so that an unchanged label is not laid out again.
    void set_text(const QString& text);

    // Puts the label into `layout`, which belongs to the label's parent, by its line alone.
    void add_to(QBoxLayout& layout, Qt::Alignment alignment);

    // How far the label reaches beyond its line, above and below alike.
    int overflow() const { return overflow_; }

  private:
    int overflow_ = 0;
};

}  // namespace tarvelle
