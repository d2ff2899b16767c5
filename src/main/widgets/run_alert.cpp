#include "main/widgets/run_alert.hpp"

#include <QLabel>

#include "main/widgets/text_of.hpp"

namespace tarvelle {

RunAlert::RunAlert(QWidget& window, std::function<void()> close_asked)
    : QMessageBox(&window), close_asked_(std::move(close_asked)) {
    setObjectName(QStringLiteral("run-alert"));
    setIcon(QMessageBox::Warning);
    setWindowTitle(window.windowTitle());
    setWindowModality(Qt::WindowModal);
    setTextFormat(Qt::PlainText);
    // One button, which is both the default (Return) and the escape button (Escape).
    setStandardButtons(QMessageBox::Ok);
    setDefaultButton(QMessageBox::Ok);
    setEscapeButton(QMessageBox::Ok);
    connect(this, &QDialog::finished, this, [this] { close_asked_(); });
}

void RunAlert::show_alert(const std::optional<AlertView>& shown) {
    if (!shown) {
        if (!showing_) return;
        showing_ = false;
        hide();
        // The window takes the keyboard back, with the focus where the run left it, also where
        // the window system would not hand it back by itself.
        parentWidget()->activateWindow();
        return;
    }
    if (text() != text_of(shown->text)) setText(text_of(shown->text));
    if (informativeText() != text_of(shown->informative)) {
        setInformativeText(text_of(shown->informative));
        // The box reads its informative text as markup when it looks like some; paths are shown
        // as they are, whatever they hold.
        for (QLabel* label : findChildren<QLabel*>()) label->setTextFormat(Qt::PlainText);
    }
    if (detailedText() != text_of(shown->details)) setDetailedText(text_of(shown->details));
    showing_ = true;
    // open(), not exec(): the event loop goes on as it is.
    if (!isVisible()) open();
}

}  // namespace tarvelle
