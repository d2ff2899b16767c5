#pragma once

#include <string>
#include <string_view>

namespace tarvelle {

// `bytes` as a JSON string, quotes included. Valid UTF-8 stands as it is, except the quote, the
// backslash and control characters, which are escaped. A byte that is not part of valid UTF-8
// (a path can hold any byte but NUL) is written as "\udcXX", XX its value: the surrogate-escape
// convention, which Python's os.fsencode turns back into the same byte.
std::string json_string(std::string_view bytes);

}  // namespace tarvelle
