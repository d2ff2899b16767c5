#include "support/child_process.hpp"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <exception>

#include "plugin/file_descriptor.hpp"

namespace tarvelle::fixture {

namespace {

constexpr int kCannotSwitchUser = 77;

bool become_unprivileged() {
    if (::geteuid() != 0) return true;
    return ::setgroups(0, nullptr) == 0 && ::setgid(kUnprivilegedId) == 0 &&
           ::setuid(kUnprivilegedId) == 0 && ::setuid(0) != 0;  // root must be out of reach
}

}  // namespace

ChildResult run_prepared_child(const std::function<int()>& prepare,
                               const std::function<std::string()>& body) {
    int ends[2];
    if (::pipe(ends) != 0) return {};
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(ends[0]);
        ::close(ends[1]);
        return {};
    }
    if (child == 0) {
        ::close(ends[0]);
        if (const int failed = prepare(); failed != 0) ::_exit(failed);
        try {
            write_all(ends[1], body());
        } catch (const std::exception&) {
            ::_exit(1);
        }
        ::_exit(0);
    }
    ::close(ends[1]);
    ChildResult result;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(ends[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        result.output.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(ends[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    result.finished = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    result.user_switched = !(WIFEXITED(status) && WEXITSTATUS(status) == kCannotSwitchUser);
    return result;
}

ChildResult run_in_child(ChildUser user, const std::function<std::string()>& body) {
    return run_prepared_child(
        [user] {
            return user == ChildUser::Unprivileged && !become_unprivileged() ? kCannotSwitchUser
                                                                             : 0;
        },
        body);
}

}  // namespace tarvelle::fixture
