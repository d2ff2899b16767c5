#pragma once

#include "macOS/authorization.hpp"
#include "main/message.hpp"
#include "main/state.hpp"

namespace tarvelle {

// Applies one message to the state; the only place that changes the state after start-up.
// `removal` is where `Uninstall` obtains its administrator rights.
void update(AppState& state, const Message& message, AuthorizationService& removal);

// Whether applying the message waits on the disk or the system (a scan, a removal run), which can
// hold the thread for seconds; the other messages only change ticks in memory.
bool may_hold_thread(const Message& message);

}  // namespace tarvelle
