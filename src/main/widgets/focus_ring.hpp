#pragma once

#include <QFocusFrame>
#include <QPointer>

namespace tarvelle {

// The mark of the keyboard focus: a 2 px ring in the ink colour just outside the focused control,
// following its corners. It shows once the keyboard is used on the window (Qt's
// `WA_KeyboardFocusChange`, which Tab sets; Space and Return on the focused control set it too)
// and goes at the next mouse press, so a pointer user never sees it.
//
// A `QFocusFrame`, because Qt keeps focus frames out of what assistive tools are shown. It places
// itself on the window instead of using `QFocusFrame::setWidget`, whose frame the edge of a
// container would cut.
class FocusRing : public QFocusFrame {
public:
    static constexpr int kWidth = 2;
    static constexpr int kGap = 1;  // between the control and the ring

    explicit FocusRing(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void place();

    QWidget* window_;
    QPointer<QWidget> target_;
};

}  // namespace tarvelle
