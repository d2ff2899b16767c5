#include "main/widgets/list_scroll_bar.hpp"

#include <QPainter>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOptionSlider>
#include <algorithm>

namespace tarvelle {

namespace {

constexpr int kShortestScroller = 20;

// The geometry of a bar with no arrow buttons: the scroller runs along the whole bar. Qt's own
// mouse handling asks the style for these rectangles, so dragging and paging follow it.
class ScrollBarGeometry final : public QProxyStyle {
public:
    explicit ScrollBarGeometry(int width)
        : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))), width_(width) {}

    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override {
        if (metric == PM_ScrollBarExtent) return width_;
        if (metric == PM_ScrollBarSliderMin) return kShortestScroller;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override {
        if (hint == SH_ScrollBar_Transient) return 0;
        return QProxyStyle::styleHint(hint, option, widget, data);
    }

    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                         const QWidget* widget) const override {
        const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
        if (control != CC_ScrollBar || bar == nullptr) {
            return QProxyStyle::subControlRect(control, option, sub, widget);
        }
        const QRect groove = bar->rect;
        const bool vertical = bar->orientation == Qt::Vertical;
        const int length = vertical ? groove.height() : groove.width();
        const qint64 range = qint64(bar->maximum) - bar->minimum;
        int scroller = length;
        if (range > 0) {
            scroller = static_cast<int>(qint64(length) * bar->pageStep / (range + bar->pageStep));
        }
        scroller = std::clamp(scroller, std::min(kShortestScroller, length), length);
        const int start = sliderPositionFromValue(bar->minimum, bar->maximum, bar->sliderPosition,
                                                  length - scroller, bar->upsideDown);
        const QRect slider = vertical
                                 ? QRect(groove.x(), groove.y() + start, groove.width(), scroller)
                                 : QRect(groove.x() + start, groove.y(), scroller, groove.height());
        switch (sub) {
            case SC_ScrollBarGroove: return groove;
            case SC_ScrollBarSlider: return slider;
            case SC_ScrollBarSubPage:
                return vertical ? QRect(groove.left(), groove.top(), groove.width(),
                                        slider.top() - groove.top())
                                : QRect(groove.left(), groove.top(), slider.left() - groove.left(),
                                        groove.height());
            case SC_ScrollBarAddPage:
                return vertical ? QRect(groove.left(), slider.bottom() + 1, groove.width(),
                                        groove.bottom() - slider.bottom())
                                : QRect(slider.right() + 1, groove.top(),
                                        groove.right() - slider.right(), groove.height());
            default: return {};
        }
    }

private:
    int width_;
};

}  // namespace

ListScrollBar::ListScrollBar(Qt::Orientation orientation, const ScrollbarStyle& style,
                             QWidget* parent)
    : QScrollBar(orientation, parent), style_(style) {
    auto* geometry = new ScrollBarGeometry(style.width);
    geometry->setParent(this);
    setStyle(geometry);
    setAttribute(Qt::WA_Hover);
    setContextMenuPolicy(Qt::NoContextMenu);
}

void ListScrollBar::paintEvent(QPaintEvent*) {
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect scroller =
        style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
    if (scroller.isEmpty()) return;

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(hot() ? style_.scroller_hot : style_.scroller);
    const qreal radius = clamp_radius(style_.radius, scroller.size());
    painter.drawRoundedRect(scroller, radius, radius);
}

}  // namespace tarvelle
