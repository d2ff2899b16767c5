#pragma once

#include <sys/types.h>

#include <optional>

namespace tarvelle {

// The user logged in at the screen; nothing when no one is (root at the login window counts as
// no one). Each platform has its own file behind this declaration: on macOS the owner of
// /dev/console; on Linux, where the command runs only in tests and the sandbox, the active user of
// systemd-logind's first seat.
std::optional<uid_t> console_user_id();

}  // namespace tarvelle
