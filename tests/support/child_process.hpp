#pragma once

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

// The user and group that `ChildUser::Unprivileged` becomes.
inline constexpr unsigned kUnprivilegedId = 65534;

}  // namespace tarvelle::fixture
