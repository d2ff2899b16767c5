#pragma once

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
// update that held the thread (a removal run, a scan) has ended since its input arrived: it was
// made on a view that is gone. Input is dated from its arrival, not from the moment its control
// sent the message, so that input which arrived during a hold is dropped whenever it is sent.
class Runtime {
public:
    Runtime(AppState state, AuthorizationService& removal, Images& images);
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    MainWindow& window() { return window_; }
    const AppState& state() const { return state_; }

    // Queues the message, as every control does, for input that arrives now; it is applied once
    // the event loop next delivers posted events, if it is still offered then.
    void post(const Message& message) { post(message, holds_ended_); }

private:
    void post(const Message& message, InputTime arrived);
    void deliver(InputTime arrived, const Message& message);

    AppState state_;
    AuthorizationService& removal_;
    WindowView shown_;
    // The clock that input is dated by: the number of updates that held the thread and have ended.
    InputTime holds_ended_ = 0;
    bool holding_ = false;
    MainWindow window_;
};

}  // namespace tarvelle
