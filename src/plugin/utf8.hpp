#pragma once

#include <string_view>

namespace tarvelle {

// True when the bytes are well-formed UTF-8: no overlong forms, no surrogates, nothing above
// U+10FFFF. Paths and versions are held as UTF-8 text, so every byte string from the outside
// (environment, password database, property lists) is checked with this before it is used.
bool is_valid_utf8(std::string_view bytes);

}  // namespace tarvelle
