// The program bundle's Info.plist as cmake/MacBundle.cmake writes it, read back with the types
// macOS expects. A slip here shows only on a Mac: a bundle that does not open (wrong executable
// name, a list that does not parse) or a window drawn at low resolution (a string where the
// system wants a boolean).
#include <gtest/gtest.h>
#include <plist/plist.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>

#include "plugin/bundle_version.hpp"
#include "support/bundle_fixture.hpp"
#include "support/temp_dir.hpp"

namespace tarvelle {
namespace {

struct PlistDeleter {
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistNode = std::unique_ptr<std::remove_pointer_t<plist_t>, PlistDeleter>;

std::string info_plist_text() {
    std::ifstream file(TARVELLE_INFO_PLIST, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

std::optional<std::string> string_at(plist_t dict, const char* key) {
    const plist_t node = plist_dict_get_item(dict, key);
    if (node == nullptr || plist_get_node_type(node) != PLIST_STRING) return std::nullopt;
    std::uint64_t length = 0;
    const char* text = plist_get_string_ptr(node, &length);
    return std::string(text, static_cast<std::size_t>(length));
}

std::optional<bool> boolean_at(plist_t dict, const char* key) {
    const plist_t node = plist_dict_get_item(dict, key);
    if (node == nullptr || plist_get_node_type(node) != PLIST_BOOLEAN) return std::nullopt;
    std::uint8_t value = 0;
    plist_get_bool_val(node, &value);
    return value != 0;
}

TEST(BundleInfoPlist, CarriesTheKeysMacOSReadsWithTheirTypes) {
    const std::string text = info_plist_text();
    ASSERT_FALSE(text.empty()) << TARVELLE_INFO_PLIST;
    plist_t parsed = nullptr;
    plist_from_xml(text.data(), static_cast<std::uint32_t>(text.size()), &parsed);
    const PlistNode root(parsed);
    ASSERT_TRUE(root && plist_get_node_type(root.get()) == PLIST_DICT);

    struct Case {
        const char* key;
        std::string value;
    };
    const Case strings[] = {
        {"CFBundleExecutable", TARVELLE_BUNDLE_NAME},  // the file in Contents/MacOS
        {"CFBundleName", TARVELLE_BUNDLE_NAME},
        {"CFBundleDisplayName", TARVELLE_BUNDLE_NAME},
        {"CFBundleIdentifier", "com.tarvelle.uninstaller"},
        {"CFBundleIconFile", TARVELLE_BUNDLE_ICON},  // in Contents/Resources
        {"CFBundlePackageType", "APPL"},
        {"CFBundleInfoDictionaryVersion", "6.0"},
        {"CFBundleShortVersionString", TARVELLE_VERSION},
        {"CFBundleVersion", TARVELLE_VERSION},
        {"LSMinimumSystemVersion", TARVELLE_MINIMUM_MACOS},
        {"LSApplicationCategoryType", "public.app-category.utilities"},
        {"NSPrincipalClass", "NSApplication"},
    };
    for (const Case& c : strings) {
        SCOPED_TRACE(c.key);
        EXPECT_FALSE(c.value.empty());
        EXPECT_EQ(string_at(root.get(), c.key), c.value);
    }
    EXPECT_EQ(boolean_at(root.get(), "NSHighResolutionCapable"), true);

    // macOS asks before an app reaches into Documents, where the user's presets are; without
    // this text the question says nothing of why an uninstaller wants to look there.
    const auto documents = string_at(root.get(), "NSDocumentsFolderUsageDescription");
    ASSERT_TRUE(documents.has_value()) << "no NSDocumentsFolderUsageDescription";
    EXPECT_NE(documents->find("presets"), std::string::npos) << *documents;
    EXPECT_NE(documents->find("Documents"), std::string::npos) << *documents;
}

// The program's own reader, Foundation on a Mac, takes the version from it like any bundle's.
TEST(BundleInfoPlist, GivesTheProjectVersionToTheBundleReader) {
    fixture::TempDir dir;
    const auto bundle = dir / (std::string(TARVELLE_BUNDLE_NAME) + ".app");
    fixture::write_bundle(bundle, info_plist_text());
    EXPECT_EQ(read_bundle_version(bundle.string()), TARVELLE_VERSION);
}

}  // namespace
}  // namespace tarvelle
