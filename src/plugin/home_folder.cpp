#include "plugin/home_folder.hpp"

#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "plugin/utf8.hpp"

namespace tarvelle {

namespace {

constexpr std::size_t kFallbackBufferSize = 512;

std::optional<std::string> from_password_database(const UserDatabase& users) {
    const long suggested = users.get_sysconf(_SC_GETPW_R_SIZE_MAX);
    const std::size_t size =
        suggested < 0 ? kFallbackBufferSize : static_cast<std::size_t>(suggested);
    std::vector<char> buffer(size);
    passwd entry{};
    passwd* result = nullptr;
    if (users.get_pwuid_r(users.get_uid(), &entry, buffer.data(), buffer.size(), &result) != 0 ||
        result == nullptr) {
        return std::nullopt;
    }
    return std::string(result->pw_dir != nullptr ? result->pw_dir : "");
}

}  // namespace

const UserDatabase& system_user_database() {
    static const UserDatabase users{
        .get_env = [](const char* name) { return std::getenv(name); },
        .get_uid = [] { return ::getuid(); },
        .get_sysconf = [](int name) { return ::sysconf(name); },
        .get_pwuid_r =
            [](uid_t uid, passwd* entry, char* buffer, std::size_t size, passwd** result) {
                return ::getpwuid_r(uid, entry, buffer, size, result);
            },
    };
    return users;
}

std::optional<std::string> home_folder(const UserDatabase& users) {
    std::optional<std::string> folder;
    const char* home = users.get_env("HOME");
    if (home != nullptr && *home != '\0') {
        folder = std::string(home);
    } else {
        folder = from_password_database(users);
    }
    if (folder && !is_valid_utf8(*folder)) return std::nullopt;
    return folder;
}

}  // namespace tarvelle
