// macOS gives /dev/console to the user logged in at the screen, and back to root at the login
// window.
#include <sys/stat.h>

#include "command/console_user.hpp"

namespace tarvelle {

std::optional<uid_t> console_user_id() {
    struct stat console {};
    if (::stat("/dev/console", &console) != 0 || console.st_uid == 0) return std::nullopt;
    return console.st_uid;
}

}  // namespace tarvelle
