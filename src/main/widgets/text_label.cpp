#include "main/widgets/text_label.hpp"

#include <QBoxLayout>
#include <QFontMetricsF>
#include <QWidgetItem>
#include <cmath>

namespace tarvelle {

namespace {

// How far the font's ascent and descent reach beyond a line of `line_height`, on each side.
int overflow_of(const QFont& font, int line_height) {
    const QFontMetricsF metrics(font);
    const qreal excess = metrics.ascent() + metrics.descent() - line_height;
    return excess > 0 ? static_cast<int>(std::ceil(excess / 2)) : 0;
}

// Lays a label out by its line: the layout sees the label without its overflow, and the label
// then reaches that far beyond the place it was given, above and below.
class LineItem final : public QWidgetItem {
public:
    explicit LineItem(TextLabel* label) : QWidgetItem(label), overflow_(label->overflow()) {}

    QSize sizeHint() const override { return line_of(QWidgetItem::sizeHint()); }
    QSize minimumSize() const override { return line_of(QWidgetItem::minimumSize()); }
    QSize maximumSize() const override { return line_of(QWidgetItem::maximumSize()); }

    void setGeometry(const QRect& rect) override {
        if (isEmpty()) return;
        // Qt places the line and keeps the label's own fixed height, from the line's top.
        QWidgetItem::setGeometry(rect);
        widget()->move(widget()->x(), widget()->y() - overflow_);
    }

private:
    QSize line_of(QSize size) const { return size - QSize(0, 2 * overflow_); }

    int overflow_;
};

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
    auto* item = new LineItem(this);
    item->setAlignment(alignment);
    layout.addItem(item);
}

}  // namespace tarvelle
