#include "main/widgets/focus_ring.hpp"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QKeyEvent>
#include <QPainter>

#include "main/theme.hpp"
#include "main/widgets/styled_button.hpp"

namespace tarvelle {

namespace {

constexpr int kOutset = FocusRing::kGap + FocusRing::kWidth;

// Keys that move the focus or press the focused control: after them, the user looks for it.
bool acts_on_focus(int key) {
    return key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Space ||
           key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Select;
}

// The part of the window where `widget` can be seen: inside every scrolling area around it.
QRect visible_area(const QWidget& widget, const QWidget& window) {
    QRect area = window.rect();
    for (const QWidget* parent = widget.parentWidget(); parent != nullptr && parent != &window;
         parent = parent->parentWidget()) {
        const auto* scroll = qobject_cast<const QAbstractScrollArea*>(parent->parentWidget());
        if (scroll != nullptr && scroll->viewport() == parent) {
            area &= QRect(parent->mapTo(&window, QPoint(0, 0)), parent->size());
        }
    }
    return area;
}

}  // namespace

FocusRing::FocusRing(QWidget* window) : QFocusFrame(window), window_(window) {
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* focused) {
        target_ = focused != nullptr && focused->window() == window_ ? focused : nullptr;
        place();
    });
    // Sees mouse presses, keys and the moves of the control and its containers (a scrolled
    // list moves its content, not the control), without taking any of them.
    qApp->installEventFilter(this);
}

bool FocusRing::eventFilter(QObject* watched, QEvent* event) {
    if (!watched->isWidgetType()) return false;
    const auto* widget = static_cast<QWidget*>(watched);
    if (event->type() == QEvent::MouseButtonPress) {
        if (widget->window() == window_ && window_->testAttribute(Qt::WA_KeyboardFocusChange)) {
            window_->setAttribute(Qt::WA_KeyboardFocusChange, false);
            place();
        }
        return false;
    }
    if (!target_) return false;
    switch (event->type()) {
        case QEvent::KeyPress:
            if (widget == target_ && acts_on_focus(static_cast<QKeyEvent*>(event)->key())) {
                window_->setAttribute(Qt::WA_KeyboardFocusChange, true);
                place();
            }
            break;
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
            if (widget != this && (widget == target_ || widget->isAncestorOf(target_))) place();
            break;
        default: break;
    }
    return false;
}

void FocusRing::place() {
    const bool shown = target_ && target_->hasFocus() && target_->isVisible() &&
                       window_->testAttribute(Qt::WA_KeyboardFocusChange);
    if (!shown) {
        hide();
        return;
    }
    const QRect control(target_->mapTo(window_, QPoint(0, 0)), target_->size());
    setGeometry(control.adjusted(-kOutset, -kOutset, kOutset, kOutset));
    raise();
    show();
    update();
}

void FocusRing::paintEvent(QPaintEvent*) {
    if (!target_) return;
    QPainter painter(this);
    // Where the list's scrolling area cuts the control off, it cuts the ring off too.
    painter.setClipRect(visible_area(*target_, *window_).translated(-pos()));
    painter.setRenderHint(QPainter::Antialiasing);
    qreal radius = 0;
    if (const auto* button = dynamic_cast<const StyledButton*>(target_.data())) {
        radius = button->corner_radius();
    }
    // The pen runs along the middle of the ring, so that the ring keeps the control's corners
    // at its own distance.
    const qreal middle = kWidth / 2.0;
    const qreal ring_radius = radius + kOutset - middle;
    painter.setPen(QPen(ink(), kWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(rect()).adjusted(middle, middle, -middle, -middle), ring_radius,
                            ring_radius);
}

}  // namespace tarvelle
