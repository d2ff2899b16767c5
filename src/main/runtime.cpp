#include "main/runtime.hpp"

#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>

#include <optional>

#include "main/update.hpp"
#include "main/view.hpp"

namespace tarvelle {

namespace {

// The busy pointer for as long as a removal run holds the window, whatever its outcome.
class BusyCursor {
  public:
    BusyCursor() {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        // Lets the window system show it before the run holds the thread. Clicks stay queued.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
    ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
};

}  // namespace

Runtime::Runtime(AppState state, AuthorizationService& removal, Images& images)
    : state_(std::move(state)),
      removal_(removal),
      window_(view(state_), images, [this](const Message& message) { send(message); }) {}

void Runtime::send(const Message& message) {
    pending_.push_back(message);
    if (updating_) return;
    updating_ = true;
    while (!pending_.empty()) {
        const Message next = pending_.front();
        pending_.pop_front();
        std::optional<BusyCursor> busy;
        if (std::holds_alternative<Uninstall>(next)) busy.emplace();
        update(state_, next, removal_);
    }
    updating_ = false;
    window_.show_view(view(state_));
}

}  // namespace tarvelle
