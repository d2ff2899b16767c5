// systemd-logind writes the state of each seat to /run/systemd/seats; "ACTIVE_UID=" names the
// user of the session in front of the screen.
#include <charconv>
#include <fstream>
#include <string>

#include "command/console_user.hpp"

namespace tarvelle {

std::optional<uid_t> console_user_id() {
    std::ifstream seat("/run/systemd/seats/seat0");
    constexpr std::string_view kKey = "ACTIVE_UID=";
    for (std::string line; std::getline(seat, line);) {
        if (!line.starts_with(kKey)) continue;
        uid_t uid = 0;
        const char* end = line.data() + line.size();
        const auto [stop, error] = std::from_chars(line.data() + kKey.size(), end, uid);
        if (error != std::errc() || stop != end || uid == 0) return std::nullopt;
        return uid;
    }
    return std::nullopt;
}

}  // namespace tarvelle
