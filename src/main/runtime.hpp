#pragma once

#include <deque>

#include "macOS/authorization.hpp"
#include "main/message.hpp"
#include "main/state.hpp"
#include "main/window.hpp"

namespace tarvelle {

class Images;

// Owns the state and runs the cycle: a message from the window goes through `update`, and the
// window then shows `view` of the new state. Nothing else changes the state.
class Runtime {
  public:
    Runtime(AppState state, AuthorizationService& removal, Images& images);
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    MainWindow& window() { return window_; }
    const AppState& state() const { return state_; }

    // Applies the message and every message sent while it was being applied, one at a time in
    // the order sent, then shows the result once.
    void send(const Message& message);

  private:
    AppState state_;
    AuthorizationService& removal_;
    std::deque<Message> pending_;
    bool updating_ = false;
    MainWindow window_;
};

}  // namespace tarvelle
