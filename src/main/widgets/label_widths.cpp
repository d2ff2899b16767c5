#include "main/widgets/label_widths.hpp"

#include <QFontMetricsF>
#include <cmath>

namespace tarvelle {

int LabelWidths::width(const QString& text, const QFont& font) {
    if (text.isEmpty()) return 0;
    for (const Measured& known : measured_) {
        if (known.text == text && known.font == font) return known.width;
    }
    const int measured = static_cast<int>(std::ceil(QFontMetricsF(font).horizontalAdvance(text)));
    measured_.push_back({font, text, measured});
    return measured;
}

}  // namespace tarvelle
