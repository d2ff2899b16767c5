#include "main/runtime.hpp"

#include <QMetaObject>
#include <optional>

#include "main/busy_hold.hpp"
#include "main/update.hpp"

namespace tarvelle {

namespace {

// Marks the runtime as holding the thread for as long as it lives, on every path out; at its end
// every message posted so far becomes stale.
class Holding {
public:
    Holding(bool& holding, std::uint64_t& holds_ended) : holding_(holding), ended_(holds_ended) {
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
    std::uint64_t& ended_;
};

}  // namespace

Runtime::Runtime(AppState state, AuthorizationService& removal, Images& images)
    : state_(std::move(state)),
      removal_(removal),
      shown_(view(state_)),
      window_(shown_, images, [this](const Message& message) { post(message); }) {}

void Runtime::post(const Message& message) {
    // Delivered by the window's own queue: a call still waiting when the window goes is dropped
    // with it.
    QMetaObject::invokeMethod(
        &window_, [this, posted_in = holds_ended_, message] { deliver(posted_in, message); },
        Qt::QueuedConnection);
}

void Runtime::deliver(std::uint64_t posted_in, const Message& message) {
    // While an update holds the thread, the hold still hands out what waited meanwhile; none of
    // it was made on the view that the update will show.
    if (holding_ || posted_in != holds_ended_ || !offers(shown_, message)) return;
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
