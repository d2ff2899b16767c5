#include "main/widgets/text_label.hpp"

#include <QBoxLayout>
#include <QFontMetricsF>
#include <cmath>

#include "main/widgets/overflow_item.hpp"

namespace tarvelle {

namespace {

// How far the font's ascent and descent reach beyond a line of `line_height`, on each side.
int overflow_of(const QFont& font, int line_height) {
    const QFontMetricsF metrics(font);
    const qreal excess = metrics.ascent() + metrics.descent() - line_height;
    return excess > 0 ? static_cast<int>(std::ceil(excess / 2)) : 0;
}

}  // namespace

TextLabel::TextLabel(const QFont& font, int line_height, QWidget* parent)
    : QLabel(parent), overflow_(overflow_of(font, line_height)) {
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::NoTextInteraction);
    setFont(font);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setFixedHeight(line_height + 2 * overflow_);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void TextLabel::set_text(const QString& text) {
    if (text != this->text()) setText(text);
}

void TextLabel::add_to(QBoxLayout& layout, Qt::Alignment alignment) {
    auto* item = new OverflowItem(this, overflow_);
    item->setAlignment(alignment);
    layout.addItem(item);
}

}  // namespace tarvelle
