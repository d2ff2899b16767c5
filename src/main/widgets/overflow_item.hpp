#pragma once

#include <QWidgetItem>
#include <functional>

namespace tarvelle {

// Lays a widget out by a box `overflow` pixels shorter, at the top and at the bottom, than the
// widget itself: the layout places the box, and the widget reaches that far beyond it. What the
// widget draws there (the ink of a font taller than its line) is not cut, and the spacing around
// the box stays as given. A hidden widget takes no room at all.
class OverflowItem final : public QWidgetItem {
public:
    OverflowItem(QWidget* widget, int overflow);
    // For a widget whose overflow follows what it shows; asked each time the box is measured.
    OverflowItem(QWidget* widget, std::function<int()> overflow);

    QSize sizeHint() const override;
    QSize minimumSize() const override;
    QSize maximumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    QSize box_of(QSize size) const;

    std::function<int()> overflow_;
};

}  // namespace tarvelle
