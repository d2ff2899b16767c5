#include "main/widgets/text_label.hpp"

namespace tarvelle {

TextLabel::TextLabel(const QFont& font, int line_height, QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::NoTextInteraction);
    setFont(font);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setFixedHeight(line_height);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void TextLabel::set_text(const QString& text) {
    if (text != this->text()) setText(text);
}

}  // namespace tarvelle
