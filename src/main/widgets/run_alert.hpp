#pragma once

#include <QMessageBox>
#include <functional>
#include <optional>

#include "main/view.hpp"

namespace tarvelle {

// The alert after a removal run that left ticked items behind: the platform's standard message
// box, modal to its window, which screen readers speak by its role. It opens without a loop of
// its own, so that no message is ever applied inside another update. It does not close itself:
// Return, Escape, its button and its frame's close button only ask to close it, and it goes when
// the view no longer shows it.
class RunAlert : public QMessageBox {
public:
    RunAlert(QWidget& window, std::function<void()> close_asked);

    void show_alert(const std::optional<AlertView>& shown);

protected:
    void done(int result) override;

private:
    std::function<void()> close_asked_;
};

}  // namespace tarvelle
