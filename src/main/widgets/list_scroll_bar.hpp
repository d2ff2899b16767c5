#pragma once

#include <QScrollBar>

#include "main/theme.hpp"

namespace tarvelle {

// A scroll bar without arrows or rail: only the rounded scroller, darker while the pointer is
// over the bar or the scroller is dragged.
class ListScrollBar : public QScrollBar {
public:
    ListScrollBar(Qt::Orientation orientation, const ScrollbarStyle& style,
                  QWidget* parent = nullptr);

    // True while the scroller shows its darker colour.
    bool hot() const { return underMouse() || isSliderDown(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const ScrollbarStyle& style_;
};

}  // namespace tarvelle
