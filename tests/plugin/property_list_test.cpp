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
#include <utility>
#include <vector>

#include "plugin/information_list.hpp"
#include "plugin/property_list_check.hpp"
#include "support/binary_plist_writer.hpp"
#include "support/bundle_fixture.hpp"
#include "support/child_process.hpp"
#include "support/property_list_shapes.hpp"

namespace tarvelle {
namespace {

using fixture::binary_info;
using fixture::BinaryPlistWriter;
using fixture::keys_sharing_one_bucket;
using fixture::kMebibyte;
using fixture::nest_arrays;
using fixture::ordinary_keys;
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
        // Each key is looked up among its own dictionary's keys, in turn up to 250 and then in a
        // table, where keys that share a bucket are compared with each other.
        {"XML, 1,000 keys in one bucket of libplist's table",
         xml_info("<dict>" + keys_sharing_one_bucket(1000) + "</dict>"), "1.0"},
        {"XML, 3,000 keys in one bucket of libplist's table",
         xml_info("<dict>" + keys_sharing_one_bucket(3000) + "</dict>"), std::nullopt},
        {"XML, the last of 2,000 keys given again 8,000 times",
         xml_info("<dict>" + ordinary_keys(2000) +
                  repeat("<key>Setting2000</key><string>again</string>", 8000) + "</dict>"),
         std::nullopt},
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
        // The plist element, the root dictionary, its three keys and their values: eight nodes.
        {"XML, nodes up to the limit",
         xml_info("<array>" + repeat("<true/>", kMaxPropertyListNodes - 8) + "</array>"), "1.0"},
        {"XML, nodes past the limit",
         xml_info("<array>" + repeat("<true/>", kMaxPropertyListNodes - 7) + "</array>"),
         std::nullopt},
        // Each piece of a text split by a comment is a record of libplist's.
        {"XML, a string in a million pieces",
         xml_info("<string>" + repeat("a<!---->", 1'000'000) + "</string>"), std::nullopt},
        {"XML, a million plist elements open",
         repeat("<plist>", 1'000'000) + fixture::xml_plist_with_version("1.0"), std::nullopt},
        {"XML, far more nodes than allowed",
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

// Markup that libplist passes over, written so that a reader which did not pass over it as
// libplist does would lose its place, or see a different tree, before the rest of the list.
struct MarkupCase {
    const char* name;
    std::string markup;  // the payload's first item
};

std::vector<MarkupCase> markup_cases() {
    return {
        {"a quoted '<' in an attribute", R"(<array note="<"></array>)"},
        {"a quoted '>' in an attribute", R"(<array note="></array><dict>"></array>)"},
        {"a quoted '?>' in a processing instruction", R"(<array><?note a="?><x<"?></array>)"},
        {"a document type whose internal subset quotes ']>'",
         R"(<array><!DOCTYPE plist [ <!ENTITY e "]><x<"> ]></array>)"},
        {"a NUL in a tag's name", std::string("<array><dict\0>", 14) + "</dict></array>"},
        {"a NUL in a closing tag's name",
         std::string("<array><array></array\0>", 23) + "<dict></dict></array>"},
        {"a key with a comment and CDATA holding tags",
         "<dict><key>a<!-- </key><dict> --><![CDATA[</dict>]]>b</key><true/></dict>"},
    };
}

// Each markup comes first in the payload, then a key whose string is either short or 8 MB of
// "&amp;", which libplist takes minutes to replace. The check follows the markup as libplist
// does: it reads the short list, and counts the long one's references and refuses it. The
// counts it reports are the bound on work; no time is measured.
TEST(VersionFromPropertyList, MarkupLibplistPassesOverIsFollowedToTheListBehindIt) {
    const std::string short_text = "<key>more</key><string>a &amp; b</string>";
    const std::string long_text =
        "<key>more</key><string>" + repeat("&amp;", 1'600'000) + "</string>";
    for (const MarkupCase& c : markup_cases()) {
        SCOPED_TRACE(c.name);
        const std::string read_list = xml_info(c.markup + short_text);
        const std::string refused_list = xml_info(c.markup + long_text);
        ASSERT_LE(refused_list.size(), kMaxInformationListSize);

        const XmlListWork read = xml_list_work(read_list);
        EXPECT_TRUE(read.well_formed);
        EXPECT_EQ(read.moved_bytes, 7U);  // from the "&" to the end of its text
        const XmlListWork refused = xml_list_work(refused_list);
        EXPECT_TRUE(refused.well_formed);
        EXPECT_GT(refused.moved_bytes, kMaxPropertyListBytes);

        const auto child = fixture::run_in_child(fixture::ChildLimits{}, [&] {
            return outcome(is_safe_to_parse(read_list), version_from_property_list(read_list)) +
                   "; " +
                   outcome(is_safe_to_parse(refused_list),
                           version_from_property_list(refused_list));
        });
        EXPECT_TRUE(child.finished) << "ran out of time or memory, or crashed";
        if (child.finished) {
            EXPECT_EQ(child.output, outcome(true, "1.0") + "; " + outcome(false, std::nullopt));
        }
    }
}

// What the check cannot follow it refuses, and what libplist would give up on: a list that
// gives no version either way is never handed over in part.
TEST(VersionFromPropertyList, MarkupTheCheckCannotFollowIsRefused) {
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"a quote never closed in an attribute", xml_info(R"(<array note="></array>)")},
        {"a processing instruction never closed", xml_info("<array><?note </array>")},
        {"a comment never closed", xml_info("<array><!-- </array>")},
        {"an unknown element", xml_info("<array><integr>1</integr></array>")},
        {"a closing tag that does not match", xml_info("<array></dict>")},
        {"an unknown reference in a key", xml_info("<dict><key>&nbsp;</key><true/></dict>")},
    };
    for (const auto& [name, list] : cases) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(xml_list_work(list).well_formed);
        EXPECT_FALSE(is_safe_to_parse(list));
        EXPECT_EQ(version_from_property_list(list), std::nullopt);
    }
}

// One list in both forms, the binary one as Apple's writer stores it (each distinct string
// once): both are read, or both refused. Real lists hold dictionaries of thousands of keys.
struct FormsCase {
    const char* name;
    std::string xml_payload;
    std::function<BinaryPlistWriter::Index(BinaryPlistWriter&)> binary_payload;
    std::optional<std::string> expected;
};

// The entries of a dictionary of `count` keys named as `ordinary_keys` names them.
std::vector<std::pair<BinaryPlistWriter::Index, BinaryPlistWriter::Index>> ordinary_entries(
    BinaryPlistWriter& w, std::size_t count) {
    std::vector<std::pair<BinaryPlistWriter::Index, BinaryPlistWriter::Index>> entries;
    const auto on = w.add_string("on");
    for (std::size_t i = 1; i <= count; ++i) {
        entries.emplace_back(w.add_string("Setting" + std::to_string(i)), on);
    }
    return entries;
}

std::vector<FormsCase> forms_cases() {
    const int nesting = kMaxPropertyListNesting;
    const auto dictionary_of = [](std::size_t count) {
        return [count](BinaryPlistWriter& w) { return w.add_dict(ordinary_entries(w, count)); };
    };
    return {
        {"a dictionary of 600 keys", "<dict>" + ordinary_keys(600) + "</dict>", dictionary_of(600),
         "1.0"},
        {"a dictionary of 5,000 keys", "<dict>" + ordinary_keys(5000) + "</dict>",
         dictionary_of(5000), "1.0"},
        {"a dictionary of 16,000 keys", "<dict>" + ordinary_keys(16000) + "</dict>",
         dictionary_of(16000), "1.0"},
        {"65 dictionaries of 250 keys",
         "<array>" + repeat("<dict>" + ordinary_keys(250) + "</dict>", 65) + "</array>",
         [](BinaryPlistWriter& w) {
             const auto entries = ordinary_entries(w, 250);
             std::vector<BinaryPlistWriter::Index> dictionaries;
             for (int i = 0; i < 65; ++i) dictionaries.push_back(w.add_dict(entries));
             return w.add_array(dictionaries);
         },
         "1.0"},
        {"5,000 empty dictionaries", "<array>" + repeat("<dict/>", 5000) + "</array>",
         [](BinaryPlistWriter& w) {
             std::vector<BinaryPlistWriter::Index> dictionaries;
             for (int i = 0; i < 5000; ++i) dictionaries.push_back(w.add_dict());
             return w.add_array(dictionaries);
         },
         "1.0"},
        // The root is the first level.
        {"nested to the limit", repeat("<array>", nesting - 1) + repeat("</array>", nesting - 1),
         [=](BinaryPlistWriter& w) { return nest_arrays(w, nesting - 1); }, "1.0"},
        {"nested past the limit", repeat("<array>", nesting) + repeat("</array>", nesting),
         [=](BinaryPlistWriter& w) { return nest_arrays(w, nesting); }, std::nullopt},
        {"more nodes than allowed",
         "<array>" + repeat("<true/>", kMaxPropertyListNodes) + "</array>",
         [](BinaryPlistWriter& w) { return references(w, w.add_true(), kMaxPropertyListNodes); },
         std::nullopt},
    };
}

TEST(VersionFromPropertyList, BothFormsOfOneListAgree) {
    for (const FormsCase& c : forms_cases()) {
        SCOPED_TRACE(c.name);
        const std::string xml = xml_info(c.xml_payload);
        const std::string binary = binary_info(c.binary_payload);
        const auto child = fixture::run_in_child(fixture::ChildLimits{}, [&] {
            return "XML " + outcome(is_safe_to_parse(xml), version_from_property_list(xml)) +
                   "; binary " +
                   outcome(is_safe_to_parse(binary), version_from_property_list(binary));
        });
        EXPECT_TRUE(child.finished) << "ran out of time or memory, or crashed";
        const std::string expected = outcome(c.expected.has_value(), c.expected);
        if (child.finished) {
            EXPECT_EQ(child.output, "XML " + expected + "; binary " + expected);
        }
    }
}

}  // namespace
}  // namespace tarvelle
