#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarvelle {

// The mount points of a Linux mountinfo table (proc_pid_mountinfo(5)): the fifth field of each
// line, with the kernel's octal escapes ("\040" for a space, "\134" for a backslash) decoded.
std::vector<std::string> mount_points_in_mountinfo(std::string_view text);

}  // namespace tarvelle
