#include "plugin/home_folder.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "plugin/places.hpp"
#include "plugin/utf8.hpp"

namespace tarvelle {

namespace {

constexpr std::size_t kFallbackBufferSize = 512;

// Whether an absolute path names the root folder however it is written ("/", "//", "/.",
// "/tmp/.."), taking each ".." as its parent on paper.
bool names_root_folder(std::string_view path) {
    std::size_t depth = 0;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        const std::string_view part = path.substr(start, end - start);
        if (part == "..") {
            if (depth > 0) --depth;
        } else if (!part.empty() && part != ".") {
            ++depth;
        }
        start = end + 1;
    }
    return depth == 0;
}

// Whether the folder is the root folder on disk: a link to "/", or ".." after a link, is the root
// folder however its text reads. A folder that cannot be resolved is judged by its text alone.
bool resolves_to_root_folder(const std::string& folder) {
    return real_path(folder) == "/";
}

// A relative home folder would put the user's items wherever the program was started, and the
// root folder would put them on top of the system's own.
bool usable(const std::string& folder) {
    return !folder.empty() && folder.front() == '/' && !names_root_folder(folder) &&
           !resolves_to_root_folder(folder);
}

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
    if (home != nullptr && usable(home)) {
        folder = std::string(home);
    } else {
        folder = from_password_database(users);
    }
    if (folder && (!usable(*folder) || !is_valid_utf8(*folder))) return std::nullopt;
    return folder;
}

}  // namespace tarvelle
