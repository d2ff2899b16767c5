#include "support/child_process.hpp"

#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <fstream>

#include "plugin/file_descriptor.hpp"

namespace tarvelle::fixture {

namespace {

constexpr int kCannotSwitchUser = 77;

bool become_unprivileged() {
    if (::geteuid() != 0) return true;
    return ::setgroups(0, nullptr) == 0 && ::setgid(kUnprivilegedId) == 0 &&
           ::setuid(kUnprivilegedId) == 0 && ::setuid(0) != 0;  // root must be out of reach
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

// The address space this process holds now, from the first field of /proc/self/statm (pages).
std::size_t address_space_in_use() {
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    statm >> pages;
    return pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

bool apply(const ChildLimits& limits) {
    const rlimit cpu{limits.cpu_seconds, limits.cpu_seconds};
    if (::setrlimit(RLIMIT_CPU, &cpu) != 0) return false;
    if (kAddressSanitizer) return true;
    const rlim_t memory = address_space_in_use() + limits.memory_headroom;
    const rlimit address_space{memory, memory};
    return ::setrlimit(RLIMIT_AS, &address_space) == 0;
}

// Forks; the child runs `prepare`, then `body`, and hands back what `body` returns.
ChildResult run_prepared(const std::function<int()>& prepare,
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

}  // namespace

ChildResult run_in_child(ChildUser user, const std::function<std::string()>& body) {
    return run_prepared(
        [user] {
            return user == ChildUser::Unprivileged && !become_unprivileged() ? kCannotSwitchUser
                                                                             : 0;
        },
        body);
}

ChildResult run_in_child(ChildLimits limits, const std::function<std::string()>& body) {
    return run_prepared([limits] { return apply(limits) ? 0 : 1; }, body);
}

}  // namespace tarvelle::fixture
