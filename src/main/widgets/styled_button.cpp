#include "main/widgets/styled_button.hpp"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QSvgRenderer>
#include <algorithm>
#include <cmath>

#include "main/widgets/svg_image.hpp"

namespace tarvelle {

StyledButton::StyledButton(const ButtonStyle& style, QMargins padding, QWidget* parent)
    : QAbstractButton(parent), style_(style), padding_(padding) {
    setAttribute(Qt::WA_Hover);  // repaints on entering and leaving
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::TabFocus);
}

void StyledButton::set_label(const QString& text, const QFont& font, int line_height,
                             LabelWidths& widths) {
    if (text == this->text() && font == label_font_ && line_height == line_height_) return;
    label_font_ = font;
    line_height_ = line_height;
    // Measured once here: layouts ask for the size hint many times.
    label_width_ = widths.width(text, label_font_);
    setText(text);  // repaints and lays out again
    updateGeometry();
}

void StyledButton::set_icon(QSvgRenderer* icon) {
    icon_ = icon;
    update();
}

void StyledButton::set_leading(QWidget* widget, int gap) {
    leading_ = widget;
    leading_gap_ = gap;
    widget->setParent(this);
    widget->setAttribute(Qt::WA_TransparentForMouseEvents);
    updateGeometry();
}

Status StyledButton::status() const {
    if (!isEnabled()) return Status::Disabled;
    if (isDown()) return Status::Pressed;
    if (underMouse()) return Status::Hovered;
    return Status::Active;
}

qreal StyledButton::corner_radius() const {
    return clamp_radius(style_.radius, size());
}

int StyledButton::content_left() const {
    return padding_.left() + (leading_ ? leading_->width() + leading_gap_ : 0);
}

QSize StyledButton::sizeHint() const {
    const int leading_height = leading_ ? leading_->height() : 0;
    const int content_height = std::max(leading_height, text().isEmpty() ? 0 : line_height_);
    return QSize(content_left() + label_width_ + padding_.right(),
                 padding_.top() + content_height + padding_.bottom());
}

void StyledButton::resizeEvent(QResizeEvent* event) {
    QAbstractButton::resizeEvent(event);
    if (!leading_) return;
    const int inner_height = height() - padding_.top() - padding_.bottom();
    leading_->move(padding_.left(), padding_.top() + (inner_height - leading_->height()) / 2);
}

void StyledButton::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (!enter || isCheckable()) {
        QAbstractButton::keyPressEvent(event);
        return;
    }
    // The same click as the pointer's and Space's; holding the key down presses it once.
    if (!event->isAutoRepeat()) click();
    event->accept();
}

void StyledButton::paintEvent(QPaintEvent*) {
    const StatusLook& look = style_.look(status());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    if (look.background) {
        const qreal radius = corner_radius();
        painter.setPen(Qt::NoPen);
        painter.setBrush(*look.background);
        painter.drawRoundedRect(rect(), radius, radius);
    }
    if (icon_) {
        // The icon fills the width; its height follows from its proportions.
        paint_svg_contained(painter, *icon_, rect());
    }
    if (!text().isEmpty()) {
        const int inner_height = height() - padding_.top() - padding_.bottom();
        const QRectF text_box(content_left(), padding_.top() + (inner_height - line_height_) / 2.0,
                              width() - content_left() - padding_.right(), line_height_);
        painter.setFont(label_font_);
        painter.setPen(look.text);
        // A font taller than its line draws into the padding rather than lose its descenders.
        painter.drawText(text_box,
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip,
                         text());
    }
}

}  // namespace tarvelle
