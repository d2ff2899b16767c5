#pragma once

#include <filesystem>
#include <string>

namespace tarvelle::fixture {

// For a forked child (run_in_child): a mount namespace of its own, so that it can mount and
// change its root folder without the rest of the machine seeing it. Root gets one directly;
// others through a user namespace where the system allows that. No mount made afterwards
// propagates back out. Empty on success; otherwise why the system refused, for a skip message.
std::string enter_private_mounts();

// Binds `source` at `target`, as `mount --bind` does. Empty on success, else the reason.
std::string bind_mount(const std::filesystem::path& source, const std::filesystem::path& target);

// Makes `root` this process's root folder and working folder. Empty on success, else the reason.
std::string change_root(const std::filesystem::path& root);

}  // namespace tarvelle::fixture
