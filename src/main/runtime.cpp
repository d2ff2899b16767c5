#include "main/runtime.hpp"

#include <optional>

#include "main/removal_hold.hpp"
#include "main/update.hpp"
#include "main/view.hpp"

namespace tarvelle {

Runtime::Runtime(AppState state, AuthorizationService& removal, Images& images)
    : state_(std::move(state)),
      removal_(removal),
      window_(view(state_), images, [this](const Message& message) { send(message); }) {}

void Runtime::send(const Message& message) {
    pending_.push_back(message);
    if (updating_) return;
    updating_ = true;
    // Ends after the new view is shown, so that input made during a run is dropped rather than
    // delivered to what the window now shows.
    std::optional<RemovalHold> hold;
    while (!pending_.empty()) {
        const Message next = pending_.front();
        pending_.pop_front();
        if (std::holds_alternative<Uninstall>(next) && !hold) hold.emplace();
        update(state_, next, removal_);
    }
    updating_ = false;
    window_.show_view(view(state_));
}

}  // namespace tarvelle
