#pragma once

#include <string_view>

namespace tarvelle {

// libplist 2.2 trusts the shape of what it parses: it recurses once per level of nesting when it
// reads a binary list and when it frees any tree, re-reads a binary container for every
// reference to it (a few hundred bytes can then expand without end), builds a node for every
// reference (megabytes of references to one object take seconds and hundreds of megabytes), and
// does pointer arithmetic on offsets from the file before checking them. These checks refuse
// such lists before libplist sees them; no real information property list comes near their
// limits.

// The most nodes (values, keys and containers) a list may give.
inline constexpr int kMaxPropertyListNodes = 1 << 16;

// The deepest nesting of containers accepted in a binary list.
inline constexpr int kMaxPropertyListNesting = 256;

// The most `<dict` and `<array` tags accepted in an XML list, which also bounds its nesting.
inline constexpr int kMaxPropertyListContainers = 4096;

// True when libplist may be handed `bytes`: a binary list ("bplist00") whose trailer and
// offset table lie inside the bytes, whose containers each have one parent and reference only
// existing objects, nested no deeper and giving no more nodes than the limits; or any other
// text with no more opening tags, and container tags among them, than the limits. A false
// answer means the list gives no version.
bool is_safe_to_parse(std::string_view bytes);

// The form libplist will choose for `bytes`.
bool is_binary_property_list(std::string_view bytes);

}  // namespace tarvelle
