#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarvelle {

// `CFBundleShortVersionString` of the bundle at `path` when it is a string, taken unchanged (an
// empty string is an empty version); nothing in every other case. Each platform has its own
// file behind this declaration.
std::optional<std::string> read_bundle_version(std::string_view path);

}  // namespace tarvelle
