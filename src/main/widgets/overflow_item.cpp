#include "main/widgets/overflow_item.hpp"

#include <QStyle>
#include <QWidget>
#include <algorithm>
#include <utility>

namespace tarvelle {

OverflowItem::OverflowItem(QWidget* widget, int overflow)
    : OverflowItem(widget, [overflow] { return overflow; }) {}

OverflowItem::OverflowItem(QWidget* widget, std::function<int()> overflow)
    : QWidgetItem(widget), overflow_(std::move(overflow)) {}

QSize OverflowItem::box_of(QSize size) const {
    // Qt adds up the sizes of hidden items too: a hidden widget's is zero, and must stay so.
    if (isEmpty()) return size;
    return size - QSize(0, 2 * overflow_());
}

QSize OverflowItem::sizeHint() const {
    return box_of(QWidgetItem::sizeHint());
}

QSize OverflowItem::minimumSize() const {
    return box_of(QWidgetItem::minimumSize());
}

QSize OverflowItem::maximumSize() const {
    return box_of(QWidgetItem::maximumSize());
}

void OverflowItem::setGeometry(const QRect& rect) {
    if (isEmpty()) return;
    // The box is placed as Qt places a widget: as large as allowed, or as its hint where aligned.
    QSize box = rect.size().boundedTo(maximumSize());
    if (alignment() & Qt::AlignHorizontal_Mask) {
        box.setWidth(std::min(box.width(), sizeHint().width()));
    }
    if (alignment() & Qt::AlignVertical_Mask) {
        box.setHeight(std::min(box.height(), sizeHint().height()));
    }
    const QRect placed = QStyle::alignedRect(widget()->layoutDirection(), alignment(), box, rect);
    const int overflow = overflow_();
    widget()->setGeometry(placed.adjusted(0, -overflow, 0, overflow));
}

}  // namespace tarvelle
