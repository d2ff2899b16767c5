#include "plugin/scan.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "support/bundle_fixture.hpp"
#include "support/temp_dir.hpp"

namespace tarvelle {
namespace {

namespace fs = std::filesystem;
using fixture::TempDir;
using fixture::write_bundle;
using fixture::xml_plist;
using fixture::xml_plist_with_version;

Component component_at(const fs::path& path, ComponentKind kind = ComponentKind::Vst3) {
    return Component{.path = path.string(), .kind = kind};
}

TEST(ScanComponents, InstalledAndVersionFollowWhatIsOnDisk) {
    TempDir dir;
    write_bundle(dir / "plain.vst3", xml_plist_with_version("1.2.3"));
    write_bundle(dir / "binary.component",
                 fixture::binary_plist("<key>CFBundleShortVersionString</key><string>7.0</string>"));
    write_bundle(dir / "target.vst", xml_plist_with_version("5.5"));
    fs::create_directory_symlink(dir / "target.vst", dir / "link.vst");
    fs::create_directory_symlink(dir / "nowhere", dir / "dangling.vst");
    fs::create_directories(dir / "presets" / "Bass");
    write_bundle(dir / "number.aaxplugin",
                 xml_plist("<key>CFBundleShortVersionString</key><integer>3</integer>"));
    write_bundle(dir / "empty.vst3", xml_plist_with_version(""));

    struct Case {
        const char* name;
        bool installed;
        std::optional<std::string> version;
    };
    const Case cases[] = {
        {"plain.vst3", true, "1.2.3"},       {"binary.component", true, "7.0"},
        {"link.vst", true, "5.5"},           {"dangling.vst", false, "old"},
        {"presets", true, std::nullopt},     {"number.aaxplugin", true, std::nullopt},
        {"empty.vst3", true, ""},            {"missing.vst3", false, "old"},
    };
    std::vector<Component> components;
    for (const Case& c : cases) {
        components.push_back(component_at(dir / c.name));
        components.back().version = "old";  // what an earlier scan left
    }
    scan_components(components);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(components[i].installed, cases[i].installed);
        EXPECT_EQ(components[i].version, cases[i].version);
    }
}

TEST(ScanComponents, RemovedBundleKeepsTickAndVersion) {
    TempDir dir;
    write_bundle(dir / "a.vst3", xml_plist_with_version("2.0"));
    std::vector<Component> components{component_at(dir / "a.vst3")};
    scan_components(components);
    ASSERT_TRUE(components[0].installed);
    ASSERT_EQ(components[0].version, "2.0");
    components[0].selected = true;

    fs::remove_all(dir / "a.vst3");
    scan_components(components);
    EXPECT_FALSE(components[0].installed);
    EXPECT_TRUE(components[0].selected);
    EXPECT_EQ(components[0].version, "2.0");
    EXPECT_EQ(components[0].path, (dir / "a.vst3").string());
}

TEST(ScanComponents, VersionIsReadAgainOnEveryScan) {
    TempDir dir;
    write_bundle(dir / "a.vst3", xml_plist_with_version("1.0"));
    std::vector<Component> components{component_at(dir / "a.vst3")};
    scan_components(components);
    write_bundle(dir / "a.vst3", xml_plist_with_version("1.1"));
    scan_components(components);
    EXPECT_EQ(components[0].version, "1.1");
    write_bundle(dir / "a.vst3", xml_plist("<key>CFBundleVersion</key><string>9</string>"));
    scan_components(components);
    EXPECT_EQ(components[0].version, std::nullopt);
}

TEST(ScanComponents, ProductWithEveryItemMissingChangesOnlyInstalled) {
    TempDir dir;
    auto products = build_catalogue((dir / "home").string());
    // Point the system items into the empty folder too, so the machine's own disk is not read.
    for (Product& product : products) {
        for (Component& component : product.components) {
            if (!component.path.starts_with(dir.path().string())) {
                component.path = (dir / "system" / component.path.substr(1)).string();
            }
            component.installed = true;
            component.selected = true;
            component.version = "9";
        }
    }
    const auto before = products;
    for (Product& product : products) scan_components(product.components);
    for (std::size_t p = 0; p < products.size(); ++p) {
        for (std::size_t c = 0; c < products[p].components.size(); ++c) {
            const Component& now = products[p].components[c];
            const Component& was = before[p].components[c];
            EXPECT_FALSE(now.installed);
            EXPECT_EQ(now.selected, was.selected);
            EXPECT_EQ(now.version, was.version);
            EXPECT_EQ(now.path, was.path);
            EXPECT_EQ(now.receipt_id, was.receipt_id);
            EXPECT_EQ(now.kind, was.kind);
        }
    }
}

TEST(ScanComponents, EmptyListIsANoOp) {
    std::vector<Component> none;
    scan_components(none);
    EXPECT_TRUE(none.empty());
}

TEST(ScanComponents, ItemBelowUnsearchableFolderIsNotInstalled) {
    if (::geteuid() == 0) GTEST_SKIP() << "root searches every folder; run as a user to check this";
    TempDir dir;
    write_bundle(dir / "locked" / "a.vst3", xml_plist_with_version("1.0"));
    fs::permissions(dir / "locked", fs::perms::none);
    std::vector<Component> components{component_at(dir / "locked" / "a.vst3")};
    scan_components(components);
    EXPECT_FALSE(components[0].installed);
}

}  // namespace
}  // namespace tarvelle
