#pragma once

#include <QFont>
#include <QString>
#include <vector>

namespace tarvelle {

// The widths of button labels, each text measured once per font. Measuring shapes the whole
// text, and the window shows a few labels many times over (a kind on every product's row,
// "select all" on every product), so the buttons of one window share one of these.
class LabelWidths {
public:
    // Whole pixels, rounded up.
    int width(const QString& text, const QFont& font);

private:
    struct Measured {
        QFont font;
        QString text;
        int width = 0;
    };
    std::vector<Measured> measured_;  // the window's labels are a small fixed set
};

}  // namespace tarvelle
