#pragma once

#include <QSizeF>
#include <QWidget>

class QPainter;

namespace tarvelle {

// Draws the check box at the painter's origin: an outline, and a filled inner square when
// checked. There is no tick mark; the filled square is the sign.
void paint_check_indicator(QPainter& painter, QSizeF size, bool checked, bool disabled);

// The check box at the start of a component row. It takes no input: the row around it does.
class CheckIndicator : public QWidget {
public:
    static constexpr int kSize = 18;

    explicit CheckIndicator(QWidget* parent = nullptr);

    void set_state(bool checked, bool disabled);
    bool checked() const { return checked_; }
    bool disabled() const { return disabled_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool checked_ = false;
    bool disabled_ = false;
};

}  // namespace tarvelle
