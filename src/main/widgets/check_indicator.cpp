#include "main/widgets/check_indicator.hpp"

#include <QPainter>
#include <QPainterPath>

#include "main/theme.hpp"

namespace tarvelle {

void paint_check_indicator(QPainter& painter, QSizeF size, bool checked, bool disabled) {
    if (size.width() < 1 || size.height() < 1) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);

    QPen outline(ink(disabled ? 0.5 : 1.0), 1.5, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    painter.setPen(outline);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(1, 1, size.width() - 3, size.height() - 3), 3, 3);

    if (checked) {
        // Full strength even when disabled: a tick on an item that has gone must still show.
        painter.setPen(Qt::NoPen);
        painter.setBrush(ink(1.0));
        painter.drawRoundedRect(QRectF(3, 3, size.width() - 7, size.height() - 7), 2, 2);
    }
    painter.restore();
}

CheckIndicator::CheckIndicator(QWidget* parent) : QWidget(parent) {
    setFixedSize(kSize, kSize);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void CheckIndicator::set_state(bool checked, bool disabled) {
    if (checked == checked_ && disabled == disabled_) return;
    checked_ = checked;
    disabled_ = disabled;
    update();
}

void CheckIndicator::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint_check_indicator(painter, size(), checked_, disabled_);
}

}  // namespace tarvelle
