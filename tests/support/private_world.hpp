#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tarvelle::fixture {

// What a child that could not enter its private world answers, followed by the system's reason:
// its test then skips rather than fails.
inline constexpr std::string_view kSkipPrefix = "skip: ";

// For a forked child (run_in_child): a mount namespace of its own, so that it can mount and
// change its root folder without the rest of the machine seeing it. Root gets one directly;
// others through a user namespace where the system allows that. No mount made afterwards
// propagates back out. Empty on success; otherwise why the system refused, for a skip message.
std::string enter_private_mounts();

// Binds `source` at `target`, as `mount --bind` does. Empty on success, else the reason.
std::string bind_mount(const std::filesystem::path& source, const std::filesystem::path& target);

// Makes the machine's programs reachable under `root`, read-only, so that a real tool still runs
// once `root` is the root folder: "/usr" bound there, the top folders that are links into it
// ("/bin", "/lib"…) made the same links, others bound; "/dev/null" bound too. Empty on success,
// else the reason.
std::string bind_system_programs(const std::filesystem::path& root);

// Makes `root` this process's root folder and working folder. Empty on success, else the reason.
std::string change_root(const std::filesystem::path& root);

}  // namespace tarvelle::fixture
