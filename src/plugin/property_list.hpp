#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarvelle {

// `CFBundleShortVersionString` from the bytes of an information property list, XML or binary,
// when the list parses, its root is a dictionary and the value is a UTF-8 string; nothing in
// every other case. Where Foundation is absent this is what `read_bundle_version` rests on.
std::optional<std::string> version_from_property_list(std::string_view bytes);

}  // namespace tarvelle
