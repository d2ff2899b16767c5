#pragma once

#include <QMessageBox>
#include <functional>
#include <optional>

#include "main/view.hpp"

namespace tarvelle {

// The alert after a removal run that left ticked items behind: the platform's standard message
// box, modal to its window, which screen readers speak by its role. It opens without a loop of
// its own, so that no message is ever applied inside another update. Return, Escape, its button
// and its frame's close button close it as the platform's box closes, and ask for the message
// that takes the alert out of the view.
class RunAlert : public QMessageBox {
public:
    RunAlert(QWidget& window, std::function<void()> close_asked);

    void show_alert(const std::optional<AlertView>& shown);

private:
    std::function<void()> close_asked_;
    bool showing_ = false;  // as the latest view says
};

}  // namespace tarvelle
