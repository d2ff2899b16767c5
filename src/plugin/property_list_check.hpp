#pragma once

#include <cstdint>
#include <string_view>

namespace tarvelle {

// libplist 2.2 trusts what it parses. A binary list is read by following references, and an
// object referenced many times is built again, with its bytes copied again, for every reference:
// a megabyte string referenced a thousand times costs a gigabyte. It recurses once per level of
// nesting when it reads a binary list and when it frees any tree. In XML, each entity or
// character reference moves the rest of its text one place on: a long text full of "&amp;" takes
// minutes. And it does pointer arithmetic on offsets from a binary file before checking them.
// These checks bound what libplist will build and do before it sees a list; no real information
// property list comes near their limits.

// The most nodes (values, keys and containers) libplist may build from one list: it builds and
// frees about ten thousand a millisecond here, so the costliest list accepted stays within a few.
// An AudioUnit bundle that ships a thousand effects lists a dictionary of eight keys for each,
// about 17,000 nodes.
inline constexpr int kMaxPropertyListNodes = 1 << 15;

// The most bytes libplist may copy into the nodes of a binary list (every reference counted), or
// move while it replaces the entity and character references of an XML list.
inline constexpr std::uint64_t kMaxPropertyListBytes = std::uint64_t{16} << 20;

// The deepest nesting of containers accepted in a binary list.
inline constexpr int kMaxPropertyListNesting = 256;

// The most `<dict` and `<array` tags accepted in an XML list, which also bounds its nesting.
inline constexpr int kMaxPropertyListContainers = 4096;

// The most pairs of keys that share a dictionary, summed over the dictionaries of an XML list:
// those of one dictionary of 512 keys. libplist looks each key up among those its dictionary
// already holds, one by one up to 250 entries and then in a table of 4096 buckets that crafted
// keys can all share, so a dictionary costs up to one comparison per pair of its keys. Keys in
// different dictionaries are never compared: a thousand dictionaries of eight keys make 28,000
// pairs.
inline constexpr std::uint64_t kMaxPropertyListKeyPairs = 512 * 511 / 2;

// True when libplist may be handed `bytes`. A binary list ("bplist00") qualifies when its trailer
// and offset table lie inside the bytes, every object it reaches lies before the table and
// references only existing objects, no object contains itself, and the tree libplist will build
// from it, counting each reference of a shared object again, stays within the limits on nodes,
// bytes and nesting. Any other text qualifies when its opening tags, container tags among them,
// the pairs of keys in each dictionary and the bytes its references make libplist move stay
// within the limits; it is read as libplist reads it, comments, CDATA sections, the document
// type and processing instructions skipped, so that each key counts in the dictionary that
// libplist puts it in. A false answer
// means the list gives no version.
bool is_safe_to_parse(std::string_view bytes);

// The form libplist will choose for `bytes`.
bool is_binary_property_list(std::string_view bytes);

}  // namespace tarvelle
