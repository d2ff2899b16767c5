// The libplist side of bundle reading: lists whose shape libplist 2.2 cannot read safely give no
// version, promptly, and ordinary lists right up to the limits still give theirs.
#include "plugin/property_list.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "plugin/property_list_check.hpp"
#include "support/binary_plist_writer.hpp"
#include "support/bundle_fixture.hpp"

namespace tarvelle {
namespace {

using fixture::BinaryPlistWriter;
using fixture::patch_trailer_field;

// `levels` arrays, each holding the next, the innermost empty; the outermost's index.
BinaryPlistWriter::Index nest_arrays(BinaryPlistWriter& writer, int levels) {
    BinaryPlistWriter::Index inner = writer.add_array();
    for (int level = 1; level < levels; ++level) inner = writer.add_array({inner});
    return inner;
}

// The info dictionary with `payload` built by `make_payload`, as binary bytes.
std::string binary_info(
    const std::function<BinaryPlistWriter::Index(BinaryPlistWriter&)>& make_payload,
    BinaryPlistWriter::Layout layout = {}) {
    BinaryPlistWriter writer;
    const auto payload = make_payload(writer);
    return writer.bytes(writer.add_info_dict("1.0", payload), layout);
}

// An XML info dictionary with `payload` as the value of the key "payload".
std::string xml_info(const std::string& payload) {
    std::string list = fixture::xml_plist_with_version("1.0");
    return list.insert(list.find("</dict>"), "<key>payload</key>" + payload);
}

std::string repeat(std::string_view text, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += text;
    return out;
}

struct ListCase {
    const char* name;
    std::string bytes;
    std::optional<std::string> expected;
};

std::vector<ListCase> list_cases() {
    const int limit = kMaxPropertyListNesting;
    // The info dictionary is one level, so `limit - 1` levels of payload reach the limit.
    return {
        {"binary, plain", binary_info([](auto& w) { return w.add_string("x"); }), "1.0"},
        {"binary, nested to the limit",
         binary_info([&](auto& w) { return nest_arrays(w, limit - 1); }), "1.0"},
        {"binary, nested past the limit",
         binary_info([&](auto& w) { return nest_arrays(w, limit); }), std::nullopt},
        {"binary, nested 100000 deep", binary_info([](auto& w) { return nest_arrays(w, 100000); }),
         std::nullopt},
        {"binary, a leaf referenced twice", binary_info([](auto& w) {
             const auto leaf = w.add_string("same");
             return w.add_array({leaf, leaf});
         }),
         "1.0"},
        {"binary, an array referenced twice", binary_info([](auto& w) {
             const auto shared = w.add_array();
             return w.add_array({shared, shared});
         }),
         std::nullopt},
        {"binary, each level referencing the next twice", binary_info([](auto& w) {
             auto level = w.add_string("x");
             for (int i = 0; i < 64; ++i) level = w.add_array({level, level});
             return level;
         }),
         std::nullopt},
        {"binary, an array holding itself", binary_info([](auto& w) {
             const auto array = w.add_array();
             w.set_items(array, {array});
             return array;
         }),
         std::nullopt},
        {"binary, a payload holding the root",
         [] {
             BinaryPlistWriter w;
             const auto payload = w.add_array();
             const auto root = w.add_info_dict("1.0", payload);
             w.set_items(payload, {root});
             return w.bytes(root);
         }(),
         std::nullopt},
        // The dictionary, its two keys, its two values: five nodes besides the payload's items.
        {"binary, nodes up to the limit", binary_info([](auto& w) {
             const auto leaf = w.add_string("same");
             return w.add_array(std::vector(kMaxPropertyListNodes - 5, leaf));
         }),
         "1.0"},
        {"binary, nodes past the limit", binary_info([](auto& w) {
             const auto leaf = w.add_string("same");
             return w.add_array(std::vector(kMaxPropertyListNodes - 4, leaf));
         }),
         std::nullopt},
        {"binary, a reference past the last object",
         binary_info([](auto& w) { return w.add_array({1000}); }), std::nullopt},
        {"binary, three-byte offsets",
         binary_info([](auto& w) { return w.add_string("x"); }, {.offset_size = 3}), std::nullopt},
        {"binary, one-byte offsets and references",
         binary_info([](auto& w) { return w.add_string("x"); }, {.offset_size = 1, .ref_size = 1}),
         "1.0"},
        {"binary, offset table beyond the end",
         [] {
             auto list = binary_info([](auto& w) { return w.add_string("x"); });
             patch_trailer_field(list, fixture::kTrailerTableOffsetFromEnd, ~std::uint64_t{0} - 7);
             return list;
         }(),
         std::nullopt},
        {"binary, offset table running into the trailer",
         [] {
             auto list = binary_info([](auto& w) { return w.add_string("x"); });
             patch_trailer_field(list, fixture::kTrailerObjectCountFromEnd, std::uint64_t{1} << 62);
             return list;
         }(),
         std::nullopt},
        {"binary, an object inside the offset table",
         [] {
             auto list = binary_info([](auto& w) { return w.add_string("x"); });
             // The root's offset, the last in the table, now points at the table itself.
             const auto table = static_cast<unsigned char>(list[list.size() - 1]);
             list[list.size() - 33] = static_cast<char>(table);
             return list;
         }(),
         std::nullopt},
        // The root dictionary and the payload array are two of the container tags.
        {"XML, container tags up to the limit",
         xml_info("<array>" + repeat("<array/>", kMaxPropertyListContainers - 2) + "</array>"),
         "1.0"},
        {"XML, container tags past the limit",
         xml_info("<array>" + repeat("<array/>", kMaxPropertyListContainers - 1) + "</array>"),
         std::nullopt},
        {"XML, far more tags than nodes allowed",
         xml_info("<array>" + repeat("<true/>", 2 * kMaxPropertyListNodes) + "</array>"),
         std::nullopt},
        {"XML, nested 200000 deep",
         xml_info(repeat("<array>", 200000) + repeat("</array>", 200000)), std::nullopt},
    };
}

TEST(VersionFromPropertyList, HostileShapesGiveNoVersionAndOrdinaryOnesStillRead) {
    for (const ListCase& c : list_cases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(version_from_property_list(c.bytes), c.expected);
    }
}

}  // namespace
}  // namespace tarvelle
