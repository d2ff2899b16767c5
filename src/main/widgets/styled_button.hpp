#pragma once

#include <QAbstractButton>
#include <QFont>
#include <QMargins>

#include "main/theme.hpp"
#include "main/widgets/label_widths.hpp"

class QSvgRenderer;

namespace tarvelle {

// A button drawn from a `ButtonStyle`: background and label colour follow its status (active,
// hovered, pressed, disabled). Its content is any of a leading widget (the check box of a
// component row), a text label and an icon that fills its width. It is exactly as large as its
// content plus padding unless given a fixed size.
//
// It takes the focus from the keyboard only (Tab), never from a click; Space presses it, and
// Return too unless it is checkable, as a check box answers to Space alone.
//
// A checkable StyledButton never ticks itself when clicked: its check state is whatever the
// window last set, so that a click only ever sends a message.
class StyledButton : public QAbstractButton {
public:
    StyledButton(const ButtonStyle& style, QMargins padding, QWidget* parent = nullptr);

    // The label drawn in the style's text colour; also the button's name for assistive tools.
    // Its width comes from `widths`, shared by the buttons that show the same labels.
    void set_label(const QString& text, const QFont& font, int line_height, LabelWidths& widths);
    void set_icon(QSvgRenderer* icon);
    // Takes ownership of `widget` and places it before the label, centred vertically.
    void set_leading(QWidget* widget, int gap);

    Status status() const;
    // Of the background shape at the button's current size.
    qreal corner_radius() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void nextCheckState() override {}

private:
    int content_left() const;

    const ButtonStyle& style_;
    QMargins padding_;
    QFont label_font_;
    int line_height_ = 0;
    int label_width_ = 0;  // of the current text in `label_font_`
    QSvgRenderer* icon_ = nullptr;
    QWidget* leading_ = nullptr;
    int leading_gap_ = 0;
};

}  // namespace tarvelle
