#pragma once

#include <pwd.h>
#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace tarvelle {

// The POSIX calls behind the home-folder lookup, so that tests can hand in their own user.
struct UserDatabase {
    std::function<const char*(const char* name)> get_env;
    std::function<uid_t()> get_uid;
    std::function<long(int name)> get_sysconf;
    std::function<int(uid_t, passwd*, char*, std::size_t, passwd**)> get_pwuid_r;
};

// getenv, getuid, sysconf and getpwuid_r of this process.
const UserDatabase& system_user_database();

// `HOME` when it is an absolute path other than the root folder (by its text, and by what it
// resolves to on disk: a link to "/" is the root folder), otherwise the real user's
// password entry (one attempt); the result must be such a path too, and valid UTF-8. A `HOME`
// that is not UTF-8 gives no folder and does not fall back.
std::optional<std::string> home_folder(const UserDatabase& users = system_user_database());

}  // namespace tarvelle
