#pragma once

#include <cstdint>

#include "macOS/authorization.hpp"
#include "main/message.hpp"
#include "main/state.hpp"
#include "main/view.hpp"
#include "main/window.hpp"

namespace tarvelle {

class Images;

// Owns the state and runs the cycle: a message from the window goes through `update`, and the
// window then shows `view` of the new state. Nothing else changes the state.
//
// Messages travel through the event loop: a control only posts its message, and the update runs
// later at the top of the loop, never inside a widget's handler, so no update can start inside
// another. A message is applied only if the view then on screen still offers it, and only if no
// update that held the thread (a removal run, a scan) has ended since it was posted: it was made
// on a view that is gone.
class Runtime {
public:
    Runtime(AppState state, AuthorizationService& removal, Images& images);
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    MainWindow& window() { return window_; }
    const AppState& state() const { return state_; }

    // Queues the message, as every control does; it is applied once the event loop next delivers
    // posted events, if it is still offered then.
    void post(const Message& message);

private:
    void deliver(std::uint64_t posted_in, const Message& message);

    AppState state_;
    AuthorizationService& removal_;
    WindowView shown_;
    // Counts the updates that held the thread; a message remembers the count it was posted in.
    std::uint64_t holds_ended_ = 0;
    bool holding_ = false;
    MainWindow window_;
};

}  // namespace tarvelle
