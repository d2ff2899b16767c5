// The libplist side of bundle reading: lists that would make libplist 2.2 run away (time, memory,
// stack) are refused before it sees them and give no version, and real lists, sharing included,
// right up to the limits still give theirs. Each case runs in a child held to a few seconds of CPU
// and a bounded address space, so a list that gets through runs into a failed case, not a hung or
// exhausted suite.
#include "plugin/property_list.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "plugin/property_list_check.hpp"
#include "support/binary_plist_writer.hpp"
#include "support/bundle_fixture.hpp"
#include "support/child_process.hpp"
#include "support/property_list_shapes.hpp"

namespace tarvelle {
namespace {

using fixture::binary_info;
using fixture::BinaryPlistWriter;
using fixture::dictionaries_with_key_pairs;
using fixture::keys_sharing_one_bucket;
using fixture::kMebibyte;
using fixture::nest_arrays;
using fixture::patch_trailer_field;
using fixture::references;
using fixture::repeat;
using fixture::xml_info;

struct ListCase {
    const char* name;
    std::string bytes;
    std::optional<std::string> expected;
};

// 8,000 keys that share one bucket, in one dictionary as libplist reads it, with `between` after
// each hundred of them: text that a reader which took it for markup would see closing that
// dictionary and opening another.
std::string keys_in_one_dictionary_with(const std::string& between) {
    const std::string keys = keys_sharing_one_bucket(8000);
    const std::string one_key = keys_sharing_one_bucket(1);
    std::string dictionary = "<dict>";
    for (std::size_t at = 0; at < keys.size(); at += 100 * one_key.size()) {
        dictionary += keys.substr(at, 100 * one_key.size()) + between;
    }
    return dictionary + "</dict>";
}

std::vector<ListCase> list_cases() {
    const int limit = kMaxPropertyListNesting;
    // Each reference of a shared object is built and copied again by libplist.
    const std::string mebibyte(kMebibyte, 'x');
    return {
        // Real shapes.
        {"XML, as Xcode writes it", fixture::xcode_info_xml(), "2.4.1"},
        {"binary, as Apple's writer stores it, sharing short strings", fixture::xcode_info_binary(),
         "2.4.1"},
        {"XML, an AudioUnit shell of 1,000 effects of eight keys each",
         fixture::audio_unit_info_xml(1000), "3.2.0"},
        {"binary, the same shell as Apple's writer stores it",
         fixture::audio_unit_info_binary(1000), "3.2.0"},
        {"binary, plain", binary_info([](auto& w) { return w.add_string("x"); }), "1.0"},
        {"binary, an empty array referenced twice", binary_info([](auto& w) {
             const auto shared = w.add_array();
             return w.add_array({shared, shared});
         }),
         "1.0"},
        {"binary, a dictionary referenced from two places", binary_info([](auto& w) {
             const auto shared = w.add_dict({{w.add_string("k"), w.add_string("v")}});
             return w.add_array({shared, w.add_array({shared})});
         }),
         "1.0"},

        // Sharing that costs libplist more than any real list.
        {"binary, 1,000 references to one 1 MiB string",
         binary_info([&](auto& w) { return references(w, w.add_string(mebibyte), 1000); }),
         std::nullopt},
        {"binary, 1,000 references to one UTF-16 string of 512 Ki units", binary_info([](auto& w) {
             return references(w, w.add_utf16_string(std::u16string(kMebibyte / 2, u'é')), 1000);
         }),
         std::nullopt},
        {"binary, 1,000 references to one 1 MiB data object",
         binary_info([&](auto& w) { return references(w, w.add_data(mebibyte), 1000); }),
         std::nullopt},
        // The info dictionary's three strings copy 39 bytes; a 4095-byte string copies 4096.
        {"binary, bytes copied up to the limit", binary_info([](auto& w) {
             return references(w, w.add_string(std::string(4095, 'x')), 4095);
         }),
         "1.0"},
        {"binary, bytes copied past the limit", binary_info([](auto& w) {
             return references(w, w.add_string(std::string(4095, 'x')), 4096);
         }),
         std::nullopt},
        {"binary, each level referencing the next twice", binary_info([](auto& w) {
             auto level = w.add_string("x");
             for (int i = 0; i < 64; ++i) level = w.add_array({level, level});
             return level;
         }),
         std::nullopt},
        // The dictionary, its two keys, its two values: five nodes besides the payload's items.
        {"binary, nodes up to the limit", binary_info([](auto& w) {
             return references(w, w.add_string("same"), kMaxPropertyListNodes - 5);
         }),
         "1.0"},
        {"binary, nodes past the limit", binary_info([](auto& w) {
             return references(w, w.add_string("same"), kMaxPropertyListNodes - 4);
         }),
         std::nullopt},

        // libplist's binary reader puts keys in place without looking them up.
        {"binary, 16,000 keys in one bucket of one dictionary", binary_info([](auto& w) {
             std::vector<std::pair<BinaryPlistWriter::Index, BinaryPlistWriter::Index>> entries;
             const auto yes = w.add_string("yes");
             for (const std::string& name : fixture::names_sharing_one_bucket(16000)) {
                 entries.emplace_back(w.add_string(name), yes);
             }
             return w.add_dict(entries);
         }),
         "1.0"},

        // Nesting that overflows libplist's recursion, and references in a cycle.
        {"binary, nested to the limit",
         binary_info([&](auto& w) { return nest_arrays(w, limit - 1); }), "1.0"},
        {"binary, nested past the limit",
         binary_info([&](auto& w) { return nest_arrays(w, limit); }), std::nullopt},
        {"binary, nested 60000 deep", binary_info([](auto& w) { return nest_arrays(w, 60000); }),
         std::nullopt},
        {"binary, nested past the limit below a container reached before",
         binary_info([&](auto& w) {
             // The deep chain is costed first through the short path, then reached again
             // from deeper down.
             const auto chain = nest_arrays(w, limit - 3);
             return w.add_array({chain, w.add_array({w.add_array({chain})})});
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

        // Offsets and sizes that libplist turns into pointers before it checks them.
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

        // XML: every reference moves the rest of its text.
        {"XML, 8.35 MB of &amp; in one string",
         xml_info("<string>" + repeat("&amp;", 1'670'000) + "</string>"), std::nullopt},
        {"XML, 8 MB of character references in one string",
         xml_info("<string>" + repeat("&#169;", 1'330'000) + "</string>"), std::nullopt},
        {"XML, a reference in each of many short strings",
         xml_info("<array>" + repeat("<string>a &amp; b &lt; c</string>", 5'000) + "</array>"),
         "1.0"},
        // Each key is looked up among its own dictionary's keys. The root holds three keys, so
        // three pairs.
        {"XML, pairs of keys in one dictionary and others up to the limit",
         xml_info(dictionaries_with_key_pairs(kMaxPropertyListKeyPairs - 3)), "1.0"},
        {"XML, pairs of keys in one dictionary and others past the limit",
         xml_info(dictionaries_with_key_pairs(kMaxPropertyListKeyPairs - 2)), std::nullopt},
        {"XML, 8,000 keys in one bucket of libplist's table",
         xml_info("<dict>" + keys_sharing_one_bucket(8000) + "</dict>"), std::nullopt},
        {"XML, 30 dictionaries of 500 keys in one bucket",
         xml_info("<array>" + repeat("<dict>" + keys_sharing_one_bucket(500) + "</dict>", 30) +
                  "</array>"),
         std::nullopt},
        {"XML, one dictionary of colliding keys seeming closed inside comments",
         xml_info(keys_in_one_dictionary_with("<!-- </dict><dict> -->")), std::nullopt},
        {"XML, one dictionary of colliding keys seeming closed inside CDATA sections",
         xml_info(keys_in_one_dictionary_with(
             "<key>note</key><string><![CDATA[</dict><dict>]]></string>")),
         std::nullopt},
        {"XML, one dictionary of colliding keys seeming closed inside processing instructions",
         xml_info(keys_in_one_dictionary_with("<?note </dict><dict> ?>")), std::nullopt},
        {"XML, one dictionary of colliding keys seeming closed inside document types",
         xml_info(keys_in_one_dictionary_with("<!DOCTYPE note [ </dict><dict> ]>")), std::nullopt},
        {"XML, one dictionary of colliding keys holding empty dictionaries",
         xml_info(keys_in_one_dictionary_with("<key>empty</key><dict/>")), std::nullopt},
        // The root dictionary and the payload array are two of the container tags.
        {"XML, container tags up to the limit",
         xml_info("<array>" + repeat("<array/>", kMaxPropertyListContainers - 2) + "</array>"),
         "1.0"},
        {"XML, container tags past the limit",
         xml_info("<array>" + repeat("<array/>", kMaxPropertyListContainers - 1) + "</array>"),
         std::nullopt},
        // The header's two, the plist, the root dictionary, its keys and values and the array:
        // ten opening tags.
        {"XML, tags up to the limit",
         xml_info("<array>" + repeat("<true/>", kMaxPropertyListNodes - 10) + "</array>"), "1.0"},
        {"XML, tags past the limit",
         xml_info("<array>" + repeat("<true/>", kMaxPropertyListNodes - 9) + "</array>"),
         std::nullopt},
        {"XML, far more tags than nodes allowed",
         xml_info("<array>" + repeat("<true/>", 2 * kMaxPropertyListNodes) + "</array>"),
         std::nullopt},
        {"XML, nested 200000 deep",
         xml_info(repeat("<array>", 200000) + repeat("</array>", 200000)), std::nullopt},
    };
}

// What the reader made of a list: whether libplist was handed it, and the version.
std::string outcome(bool handed_over, const std::optional<std::string>& version) {
    return std::string(handed_over ? "read" : "refused") + ", " +
           (version ? "version " + *version : "no version");
}

TEST(VersionFromPropertyList, ListsLibplistCannotAffordAreRefusedAndRealOnesRead) {
    for (const ListCase& c : list_cases()) {
        SCOPED_TRACE(c.name);
        const auto child = fixture::run_in_child(fixture::ChildLimits{}, [&] {
            return outcome(is_safe_to_parse(c.bytes), version_from_property_list(c.bytes));
        });
        EXPECT_TRUE(child.finished) << "ran out of time or memory, or crashed";
        if (child.finished) {
            EXPECT_EQ(child.output, outcome(c.expected.has_value(), c.expected));
        }
    }
}

}  // namespace
}  // namespace tarvelle
