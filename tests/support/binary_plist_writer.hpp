#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvelle::fixture {

// Writes binary property lists object by object, so that a test can build what no ordinary
// writer produces: containers shared or nested without end, references in a cycle, trailers
// and offset tables that point anywhere.
class BinaryPlistWriter {
public:
    using Index = std::size_t;

    Index add_string(std::string_view ascii);
    Index add_utf16_string(std::u16string_view text);
    Index add_data(std::string_view bytes);
    Index add_integer(std::uint64_t value);
    Index add_true();
    Index add_array(std::vector<Index> items = {});
    Index add_dict(std::vector<std::pair<Index, Index>> entries = {});

    // Replaces the items of an array made earlier, so that it may point forward or at itself.
    void set_items(Index array, std::vector<Index> items);

    struct Layout {
        std::uint8_t offset_size = 4;
        std::uint8_t ref_size = 4;
    };

    // The whole list with `root` as its top object.
    std::string bytes(Index root, Layout layout) const;
    std::string bytes(Index root) const { return bytes(root, Layout{}); }

    // A dictionary holding `CFBundleShortVersionString` = `version` and the key "payload" with
    // `payload` as its value; its index.
    Index add_info_dict(std::string_view version, Index payload);

private:
    struct Object {
        enum class Kind { String, Utf16String, Data, Integer, True, Array, Dict } kind;
        std::string text;         // for UTF-16, the units big-endian; for an integer, 8 bytes
        std::vector<Index> refs;  // items; for a dictionary the keys, then the values
    };
    std::vector<Object> objects_;
};

// Where the fields of a binary list's 32-byte trailer start, counted from the end.
inline constexpr std::size_t kTrailerObjectCountFromEnd = 24;
inline constexpr std::size_t kTrailerTableOffsetFromEnd = 8;

// Overwrites the big-endian 8-byte field `from_end` bytes before the end of `list`.
void patch_trailer_field(std::string& list, std::size_t from_end, std::uint64_t value);

}  // namespace tarvelle::fixture
