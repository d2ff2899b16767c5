#pragma once

#include <QLabel>

class QBoxLayout;

namespace tarvelle {

// Plain text in one font with a fixed line height, in the palette's text colour. Never read as
// markup: product names are shown exactly as they are, on one line.
//
// A font can be taller than its line (a product name is Medium 24 in a line of 26 px), and a
// glyph that the font lacks comes from a fallback font (an emoji, CJK) that can reach further.
// The label is then taller than its line by what its text needs above and below, with the text
// centred as in the line, and the layout places only its line (`add_to`): so no text is cut and
// the spacing around it stays as given.
class TextLabel : public QLabel {
public:
    TextLabel(const QFont& font, int line_height, QWidget* parent = nullptr);

    // Shows `text` on one line: line breaks, tabs and other control characters are drawn as a
    // space. Assistive tools read the whole text, without the spaces that only lay it out.
    // Replaces the text only when it differs, so that an unchanged label is not laid out again.
    void set_text(const QString& text);

    // Lets the layout make the label narrower than its text, down to nothing. It then draws the
    // text cut short with "…", and shows the whole text as its tooltip.
    void elide_to_fit();

    // Hides the label while its text is empty: it then takes no room, where an empty label takes
    // none either, and assistive tools are not offered a text that says nothing.
    void hide_when_empty();

    // Puts the label into `layout`, which belongs to the label's parent, by its line alone: at
    // `index`, or at the end.
    void add_to(QBoxLayout& layout, Qt::Alignment alignment, int index = -1);

    // How far the label reaches beyond its line, above and below alike.
    int overflow() const { return overflow_; }
    // Whether the label is too narrow for its whole text.
    bool elided() const;

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void show_whole_text_as_tooltip();

    int line_height_;
    int overflow_ = 0;
    bool elides_ = false;
    bool hides_when_empty_ = false;
};

// `text` as one line: each run of control characters and line or paragraph separators becomes
// one space.
QString one_line(const QString& text);

}  // namespace tarvelle
