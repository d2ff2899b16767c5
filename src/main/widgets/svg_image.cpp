#include "main/widgets/svg_image.hpp"

#include <QPainter>
#include <QSvgRenderer>
#include <algorithm>

namespace tarvelle {

QRectF contain_rect(QSizeF content, const QRectF& box) {
    if (content.isEmpty()) return box;
    const qreal scale = std::min(box.width() / content.width(), box.height() / content.height());
    const QSizeF fitted = content * scale;
    QRectF rect(QPointF(), fitted);
    rect.moveCenter(box.center());
    return rect;
}

void paint_svg_contained(QPainter& painter, QSvgRenderer& image, const QRectF& box) {
    const QRectF document = contain_rect(image.defaultSize(), box);
    const QRectF view_box = image.viewBoxF();
    image.render(&painter, view_box.isEmpty() ? document : contain_rect(view_box.size(), document));
}

SvgImage::SvgImage(QSvgRenderer& image, QSize size, QWidget* parent)
    : QWidget(parent), image_(image) {
    setFixedSize(size);
}

void SvgImage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paint_svg_contained(painter, image_, rect());
}

}  // namespace tarvelle
