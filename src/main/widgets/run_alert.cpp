#include "main/widgets/run_alert.hpp"

namespace tarvelle {

namespace {

QString text_of(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

RunAlert::RunAlert(QWidget& window, std::function<void()> close_asked)
    : QMessageBox(&window), close_asked_(std::move(close_asked)) {
    setObjectName(QStringLiteral("run-alert"));
    setIcon(QMessageBox::Warning);
    setWindowTitle(window.windowTitle());
    setWindowModality(Qt::WindowModal);
    // Paths are shown as they are, whatever they hold.
    setTextFormat(Qt::PlainText);
    // One button, which is both the default (Return) and the escape button (Escape).
    setStandardButtons(QMessageBox::Ok);
    setDefaultButton(QMessageBox::Ok);
    setEscapeButton(QMessageBox::Ok);
}

void RunAlert::show_alert(const std::optional<AlertView>& shown) {
    if (!shown) {
        hide();
        return;
    }
    if (text() != text_of(shown->text)) setText(text_of(shown->text));
    if (informativeText() != text_of(shown->informative)) {
        setInformativeText(text_of(shown->informative));
    }
    if (detailedText() != text_of(shown->details)) setDetailedText(text_of(shown->details));
    // open(), not exec(): the event loop goes on as it is.
    if (!isVisible()) open();
}

void RunAlert::done(int) {
    close_asked_();
}

}  // namespace tarvelle
