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

namespace tarvelle {
namespace {

using fixture::BinaryPlistWriter;
using fixture::patch_trailer_field;

constexpr std::size_t kMebibyte = std::size_t{1} << 20;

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

// An array of `count` references to `item`.
BinaryPlistWriter::Index references(BinaryPlistWriter& writer, BinaryPlistWriter::Index item,
                                    std::size_t count) {
    return writer.add_array(std::vector(count, item));
}

// An XML info dictionary with `payload` as the value of the key "payload".
std::string xml_info(const std::string& payload) {
    std::string list = fixture::xml_plist_with_version("1.0");
    return list.insert(list.find("</dict>"), "<key>payload</key>" + payload);
}

std::string repeat(std::string_view text, std::size_t count) {
    std::string out;
    out.reserve(text.size() * count);
    for (std::size_t i = 0; i < count; ++i) out += text;
    return out;
}

// `count` distinct five-letter keys whose hashes in libplist 2.2 (djb2, the low 12 bits picking one
// of 4096 buckets) are all equal, so that its key table degrades to one list.
std::string keys_sharing_one_bucket(std::size_t count) {
    const auto djb2 = [](std::string_view text) {
        std::uint32_t hash = 5381;
        for (const char c : text) hash = hash * 33 + static_cast<unsigned char>(c);
        return hash;
    };
    const std::string_view letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string keys;
    std::size_t found = 0;
    for (const char a : letters) {
        for (const char b : letters) {
            for (const char c : letters) {
                for (const char d : letters) {
                    // The last letter is whichever lands in bucket 0, if one does.
                    const std::uint32_t before = djb2(std::string{a, b, c, d}) * 33;
                    const std::uint32_t last = (4096 - before % 4096) % 4096;
                    if (last >= 128 || letters.find(static_cast<char>(last)) == letters.npos) {
                        continue;
                    }
                    keys += "<key>" + std::string{a, b, c, d, static_cast<char>(last)} +
                            "</key><true/>";
                    if (++found == count) return keys;
                }
            }
        }
    }
    return keys;
}

// An information property list as Xcode writes it for a plug-in bundle.
const std::string kXcodeInfo = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>BuildMachineOSBuild</key>
	<string>23E224</string>
	<key>CFBundleDevelopmentRegion</key>
	<string>English</string>
	<key>CFBundleExecutable</key>
	<string>zenku</string>
	<key>CFBundleGetInfoString</key>
	<string>zenku 2.4.1, Copyright © 2024 tarvelle &amp; partners &lt;tarvelle.com&gt;</string>
	<key>CFBundleIdentifier</key>
	<string>com.tarvelle.zenku.vst3</string>
	<key>CFBundleInfoDictionaryVersion</key>
	<string>6.0</string>
	<key>CFBundleName</key>
	<string>zenku</string>
	<key>CFBundlePackageType</key>
	<string>BNDL</string>
	<key>CFBundleShortVersionString</key>
	<string>2.4.1</string>
	<key>CFBundleSignature</key>
	<string>????</string>
	<key>CFBundleSupportedPlatforms</key>
	<array>
		<string>MacOSX</string>
	</array>
	<key>CFBundleVersion</key>
	<string>2.4.1</string>
	<key>CSResourcesFileMapped</key>
	<true/>
	<key>DTCompiler</key>
	<string>com.apple.compilers.llvm.clang.1_0</string>
	<key>DTPlatformBuild</key>
	<string></string>
	<key>DTPlatformName</key>
	<string>macosx</string>
	<key>DTSDKName</key>
	<string>macosx14.4</string>
	<key>LSMinimumSystemVersion</key>
	<string>10.13</string>
	<key>NSHumanReadableCopyright</key>
	<string>Copyright &#169; 2024 tarvelle</string>
</dict>
</plist>
)";

// The same list in the binary form, as Apple's writer stores it: offsets and references as
// short as the list allows, and each distinct string once, so that equal values share an
// object.
std::string xcode_info_binary() {
    BinaryPlistWriter w;
    std::vector<std::pair<BinaryPlistWriter::Index, BinaryPlistWriter::Index>> entries;
    const auto version = w.add_string("2.4.1");
    const auto name = w.add_string("zenku");
    const auto empty = w.add_string("");
    const auto platforms = w.add_array({w.add_string("MacOSX")});
    for (const auto& [key, value] : std::vector<std::pair<const char*, BinaryPlistWriter::Index>>{
             {"CFBundleExecutable", name},
             {"CFBundleIdentifier", w.add_string("com.tarvelle.zenku.vst3")},
             {"CFBundleName", name},
             {"CFBundleShortVersionString", version},
             {"CFBundleSupportedPlatforms", platforms},
             {"CFBundleVersion", version},
             {"DTPlatformBuild", empty},
             {"DTXcodeBuild", empty},
             {"NSHumanReadableCopyright", w.add_utf16_string(u"Copyright © 2024 tarvelle")},
         }) {
        entries.emplace_back(w.add_string(key), value);
    }
    return w.bytes(w.add_dict(entries), {.offset_size = 2, .ref_size = 1});
}

struct ListCase {
    const char* name;
    std::string bytes;
    std::optional<std::string> expected;
};

std::vector<ListCase> list_cases() {
    const int limit = kMaxPropertyListNesting;
    // Each reference of a shared object is built and copied again by libplist.
    const std::string mebibyte(kMebibyte, 'x');
    return {
        // Real shapes.
        {"XML, as Xcode writes it", kXcodeInfo, "2.4.1"},
        {"binary, as Apple's writer stores it, sharing short strings", xcode_info_binary(),
         "2.4.1"},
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
        // The info dictionary's three strings copy 39 bytes; a 1023-byte string copies 1024.
        {"binary, bytes copied up to the limit", binary_info([](auto& w) {
             return references(w, w.add_string(std::string(1023, 'x')), 16383);
         }),
         "1.0"},
        {"binary, bytes copied past the limit", binary_info([](auto& w) {
             return references(w, w.add_string(std::string(1023, 'x')), 16384);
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
         xml_info("<array>" + repeat("<string>a &amp; b &lt; c</string>", 20'000) + "</array>"),
         "1.0"},
        // Each key is looked up among its dictionary's keys; the root holds three.
        {"XML, keys up to the limit",
         xml_info("<dict>" + keys_sharing_one_bucket(kMaxPropertyListKeys - 3) + "</dict>"), "1.0"},
        {"XML, 8,000 keys in one bucket of libplist's table",
         xml_info("<dict>" + keys_sharing_one_bucket(8000) + "</dict>"), std::nullopt},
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
