#pragma once

#include "macOS/authorization.hpp"
#include "main/message.hpp"
#include "main/state.hpp"

namespace tarvelle {

// Applies one message to the state; the only place that changes the state after start-up.
// `removal` is where `Uninstall` obtains its administrator rights.
void update(AppState& state, const Message& message, AuthorizationService& removal);

}  // namespace tarvelle
