#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tarvelle {

// Every place where something is mounted, as the system's mount table names it (the kernel
// gives each one resolved). Nothing when the table could not be read. Each platform has its own
// file behind this declaration: getmntinfo on macOS, /proc/self/mountinfo on Linux.
std::optional<std::vector<std::string>> read_mount_points();

}  // namespace tarvelle
