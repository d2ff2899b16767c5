#include "main/runtime.hpp"

#include <QMetaObject>
#include <optional>

#include "main/busy_hold.hpp"
#include "main/update.hpp"

namespace tarvelle {

namespace {

// Marks the runtime as holding the thread for as long as it lives, on every path out; at its end
// every message whose input has arrived so far becomes stale.
class Holding {
public:
    Holding(bool& holding, InputTime& holds_ended) : holding_(holding), ended_(holds_ended) {
        holding_ = true;
    }
    Holding(const Holding&) = delete;
    Holding& operator=(const Holding&) = delete;
    ~Holding() {
        holding_ = false;
        ++ended_;
    }

private:
    bool& holding_;
    InputTime& ended_;
};

}  // namespace

Runtime::Runtime(AppState state, AuthorizationService& removal, Images& images)
    : state_(std::move(state)),
      removal_(removal),
      shown_(view(state_)),
      window_(
          shown_, images, [this] { return holds_ended_; },
          [this](const Message& message, InputTime arrived) { post(message, arrived); }) {}

void Runtime::post(const Message& message, InputTime arrived) {
    // Delivered by the window's own queue: a call still waiting when the window goes is dropped
    // with it.
    QMetaObject::invokeMethod(
        &window_, [this, arrived, message] { deliver(arrived, message); }, Qt::QueuedConnection);
}

void Runtime::deliver(InputTime arrived, const Message& message) {
    // While an update holds the thread, the hold still hands out what waited meanwhile; none of
    // it was made on the view that the update will show. Input that arrived during a hold, or
    // before one, is dropped once the hold has ended too, however late its control sends it.
    if (holding_ || arrived != holds_ended_ || !offers(shown_, message)) return;
    // The hold ends after the new view is shown, so that input made before it was shown is
    // dropped rather than delivered to what the window now shows.
    std::optional<Holding> holding;
    std::optional<BusyHold> hold;
    if (may_hold_thread(message)) {
        holding.emplace(holding_, holds_ended_);
        hold.emplace();
    }
    update(state_, message, removal_);
    shown_ = view(state_);
    window_.show_view(shown_);
}

}  // namespace tarvelle
