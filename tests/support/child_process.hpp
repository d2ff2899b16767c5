#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace tarvelle::fixture {

// Who the forked child runs as.
enum class ChildUser {
    Same,
    // The unprivileged user and group 65534 ("nobody"), for cases that only exist without
    // root's rights. A process that is not root already is unprivileged and stays as it is.
    Unprivileged,
};

struct ChildResult {
    bool finished = false;      // exited through `body`; false when it crashed or was killed
    bool user_switched = true;  // false: the child could not become the unprivileged user
    std::string output;         // what `body` returned
};

// Runs `body` in a forked child, so that it can change its environment, working folder and
// user without touching the test process, and so that a crash in it is seen, not suffered.
ChildResult run_in_child(ChildUser user, const std::function<std::string()>& body);

// Forks; the child first runs `prepare`, whose non-zero answer ends it with that status, then
// `body`, and hands back what `body` returns.
ChildResult run_prepared_child(const std::function<int()>& prepare,
                               const std::function<std::string()>& body);

// What a child may use before the kernel ends it, so that work that runs away ends the child, not
// the suite: CPU seconds, and address space beyond what the child starts with. The memory bound
// is not applied under AddressSanitizer, which reserves far more address space of its own.
struct ChildLimits {
    unsigned cpu_seconds = 10;
    std::size_t memory_headroom = std::size_t{512} << 20;
};

// Runs `body` in a forked child held to `limits`; a child that passes them is killed and
// reported as not finished. Linux only (support/child_limits_linux.cpp): the memory bound is
// counted from /proc, so the Mac build has no test that uses it.
ChildResult run_in_child(ChildLimits limits, const std::function<std::string()>& body);

// The user and group that `ChildUser::Unprivileged` becomes.
inline constexpr unsigned kUnprivilegedId = 65534;

}  // namespace tarvelle::fixture
