#include "main/widgets/text_label.hpp"

#include <QBoxLayout>
#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>
#include <algorithm>
#include <cmath>

#include "main/widgets/overflow_item.hpp"

namespace tarvelle {

namespace {

// How far `text` in `font` reaches beyond a line of `line_height`, on each side: the font's
// ascent and descent, and the ink of any glyph (from a fallback font) beyond them.
int overflow_of(const QFont& font, int line_height, const QString& text) {
    const QFontMetricsF metrics(font);
    qreal height = metrics.ascent() + metrics.descent();
    if (!text.isEmpty()) {
        const QRectF ink = metrics.tightBoundingRect(text);
        const qreal beyond =
            std::max(-ink.top() - metrics.ascent(), ink.bottom() - metrics.descent());
        if (beyond > 0) height += 2 * beyond;
    }
    const qreal excess = height - line_height;
    return excess > 0 ? static_cast<int>(std::ceil(excess / 2)) : 0;
}

bool breaks_the_line(QChar c) {
    const QChar::Category category = c.category();
    return category == QChar::Other_Control || category == QChar::Separator_Line ||
           category == QChar::Separator_Paragraph;
}

}  // namespace

QString one_line(const QString& text) {
    QString line;
    line.reserve(text.size());
    bool in_break = false;
    for (const QChar c : text) {
        const bool breaks = breaks_the_line(c);
        if (!breaks) {
            line += c;
        } else if (!in_break) {
            line += QLatin1Char(' ');
        }
        in_break = breaks;
    }
    return line;
}

TextLabel::TextLabel(const QFont& font, int line_height, QWidget* parent)
    : QLabel(parent), line_height_(line_height), overflow_(overflow_of(font, line_height, {})) {
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::NoTextInteraction);
    setFont(font);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setFixedHeight(line_height + 2 * overflow_);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void TextLabel::set_text(const QString& text) {
    const QString line = one_line(text);
    if (line == this->text()) return;
    // Named explicitly: Qt would name a label by its text with every "&" taken out. QLabel tells
    // of a new text as a new name while the label has no name of its own, and setting the name
    // tells of it again: the name is set first, so that a change is told once, and only when
    // the name itself changes.
    const QString name = line.trimmed();
    if (name.isEmpty()) {
        setText(line);
        if (!accessibleName().isEmpty()) setAccessibleName(name);
    } else {
        if (accessibleName() != name) setAccessibleName(name);
        setText(line);
    }
    if (hides_when_empty_) setVisible(!line.isEmpty());
    const int overflow = overflow_of(font(), line_height_, line);
    if (overflow != overflow_) {
        overflow_ = overflow;
        setFixedHeight(line_height_ + 2 * overflow_);  // the layout places the same line
    }
    show_whole_text_as_tooltip();
}

void TextLabel::elide_to_fit() {
    elides_ = true;
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    updateGeometry();
}

void TextLabel::hide_when_empty() {
    hides_when_empty_ = true;
    setVisible(!text().isEmpty());
}

void TextLabel::add_to(QBoxLayout& layout, Qt::Alignment alignment, int index) {
    auto* item = new OverflowItem(this, [this] { return overflow_; });
    item->setAlignment(alignment);
    layout.insertItem(index, item);
}

bool TextLabel::elided() const {
    return elides_ && width() < sizeHint().width();
}

QSize TextLabel::minimumSizeHint() const {
    const QSize whole = QLabel::minimumSizeHint();
    return elides_ ? QSize(0, whole.height()) : whole;
}

void TextLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    show_whole_text_as_tooltip();
}

void TextLabel::show_whole_text_as_tooltip() {
    if (elides_) setToolTip(elided() ? text() : QString());
}

void TextLabel::paintEvent(QPaintEvent* event) {
    if (!elided()) {
        QLabel::paintEvent(event);
        return;
    }
    // As QLabel draws its text, cut short to the width there is.
    const QRect box = contentsRect();
    const QString shown = QFontMetricsF(font()).elidedText(text(), Qt::ElideRight, box.width());
    const int direction =
        text().isRightToLeft() ? Qt::TextForceRightToLeft : Qt::TextForceLeftToRight;
    QPainter painter(this);
    style()->drawItemText(&painter, box, static_cast<int>(alignment()) | direction, palette(),
                          isEnabled(), shown, foregroundRole());
}

}  // namespace tarvelle
