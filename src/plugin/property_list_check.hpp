#pragma once

#include <cstdint>
#include <string_view>

namespace tarvelle {

// libplist 2.2 trusts what it parses. A binary list is read by following references, and an
// object referenced many times is built again, with its bytes copied again, for every reference:
// a megabyte string referenced a thousand times costs a gigabyte. It recurses once per level of
// nesting when it reads a binary list and when it frees any tree. In XML, each entity or
// character reference moves the rest of its text one place on: a long text full of "&amp;" takes
// minutes; and each key is looked up among those its dictionary already holds, which keys that
// share one bucket of its table make quadratic. And it does pointer arithmetic on offsets from a
// binary file before checking them. These checks bound what libplist will build and do before it
// sees a list, the same bounds for both forms of one list; no real information property list
// comes near them.

// The most nodes (values, keys and containers) libplist may build from one list: it builds and
// frees about ten thousand a millisecond here, so the costliest list accepted stays within a few.
// An AudioUnit bundle that ships a thousand effects lists a dictionary of eight keys for each,
// about 17,000 nodes. In XML, the records libplist keeps for each `<plist>` element and for each
// piece of a text split by a comment or CDATA section count as nodes too.
inline constexpr int kMaxPropertyListNodes = 1 << 15;

// The most bytes libplist may copy into the nodes of a binary list (every reference counted), or
// move while it replaces the entity and character references of an XML list.
inline constexpr std::uint64_t kMaxPropertyListBytes = std::uint64_t{16} << 20;

// The deepest nesting of containers accepted, in either form.
inline constexpr int kMaxPropertyListNesting = 256;

// The most steps libplist may take to put the keys of an XML list into their dictionaries. It
// looks each key up among those its dictionary already holds: one by one while the dictionary
// holds at most 250, then in a table of 4096 buckets, comparing it with each key of its bucket,
// and it walks the dictionary's entries to replace a key given twice. A step is one key compared
// (one more for every 64 bytes the comparison may read) or one entry walked. Keys that spread
// over the buckets, as any real keys do, stay far inside: the costliest such list within the
// bound on nodes, 65 dictionaries of 250 keys looked up one by one, takes about 2 million steps.
// Keys crafted to share one bucket reach the bound at about 2,000 in one dictionary. Binary
// lists are read without looking keys up.
inline constexpr std::uint64_t kMaxPropertyListKeySteps = std::uint64_t{1} << 22;

// True when libplist may be handed `bytes`. A binary list ("bplist00") qualifies when its trailer
// and offset table lie inside the bytes, every object it reaches lies before the table and
// references only existing objects, no object contains itself, and the tree libplist will build
// from it, counting each reference of a shared object again, stays within the limits on nodes,
// bytes and nesting. Any other text is read as libplist 2.2 reads XML, step by step (quoted text
// inside tags, processing instructions and the document type skipped as it skips them, a tag's
// name cut at a NUL as it cuts it), up to where libplist would stop reading: it qualifies when
// what libplist does up to there stays within the limits on nodes, nesting, bytes moved and key
// steps. Text that libplist would refuse as malformed does not qualify either, so that no part
// of a list is ever handed over unread by the check. A false answer means the list gives no
// version.
bool is_safe_to_parse(std::string_view bytes);

// What libplist 2.2 does reading `text` as XML, as far as the check followed it: it stops at the
// first bound passed, and where libplist would stop reading.
struct XmlListWork {
    bool well_formed = true;  // false: libplist would give up on it
    std::uint64_t nodes = 0;
    int nesting = 0;
    std::uint64_t moved_bytes = 0;
    std::uint64_t key_steps = 0;
};
XmlListWork xml_list_work(std::string_view text);

// The form libplist will choose for `bytes`.
bool is_binary_property_list(std::string_view bytes);

}  // namespace tarvelle
