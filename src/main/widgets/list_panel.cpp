#include "main/widgets/list_panel.hpp"

#include <QPainter>

namespace tarvelle {

ListPanel::ListPanel(const PanelStyle& style, QWidget* parent) : QWidget(parent), style_(style) {}

void ListPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(style_.background);
    const qreal radius = clamp_radius(style_.radius, size());
    painter.drawRoundedRect(rect(), radius, radius);
}

}  // namespace tarvelle
