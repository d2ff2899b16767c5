#pragma once

#include <QRectF>
#include <QWidget>

class QPainter;
class QSvgRenderer;

namespace tarvelle {

// The largest rectangle of `content`'s proportions that fits in `box`, centred in it.
QRectF contain_rect(QSizeF content, const QRectF& box);

// Draws the document scaled to fit `box` with its proportions kept, the way a browser would:
// the document's size is fitted into the box, and its view box into that.
void paint_svg_contained(QPainter& painter, QSvgRenderer& image, const QRectF& box);

// A fixed-size image drawn in its own colours.
class SvgImage : public QWidget {
public:
    SvgImage(QSvgRenderer& image, QSize size, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSvgRenderer& image_;
};

}  // namespace tarvelle
