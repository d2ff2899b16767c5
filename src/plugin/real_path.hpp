#pragma once

#include <optional>
#include <string>

namespace tarvelle {

// What `path` resolves to on disk (realpath: every link and ".." followed); nothing when it
// cannot be resolved.
std::optional<std::string> real_path(const std::string& path);

}  // namespace tarvelle
