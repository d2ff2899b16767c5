#include "plugin/scan.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "main/view.hpp"
#include "support/bundle_fixture.hpp"
#include "support/child_process.hpp"
#include "support/property_list_shapes.hpp"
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
    write_bundle(
        dir / "binary.component",
        fixture::binary_plist("<key>CFBundleShortVersionString</key><string>7.0</string>"));
    write_bundle(dir / "target.vst", xml_plist_with_version("5.5"));
    fs::create_directory_symlink(dir / "target.vst", dir / "link.vst");
    fs::create_directory_symlink(dir / "nowhere", dir / "dangling.vst");
    fs::create_directories(dir / "presets" / "Bass");
    write_bundle(dir / "number.aaxplugin",
                 xml_plist("<key>CFBundleShortVersionString</key><integer>3</integer>"));
    write_bundle(dir / "empty.vst3", xml_plist_with_version(""));
    // What a damaged or hostile disk may hold instead of a bundle.
    fs::create_symlink(dir / "self.vst3", dir / "self.vst3");
    fs::create_symlink(dir / "loop b.vst3", dir / "loop a.vst3");
    fs::create_symlink(dir / "loop a.vst3", dir / "loop b.vst3");
    fs::create_directories(dir / "contents loop.vst3");
    fs::create_directory_symlink(dir / "contents loop.vst3" / "Contents",
                                 dir / "contents loop.vst3" / "Contents");
    fs::create_directories(dir / "fifo list.vst3" / "Contents");
    ASSERT_EQ(::mkfifo((dir / "fifo list.vst3" / "Contents" / "Info.plist").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((dir / "fifo.vst3").c_str(), 0600), 0);
    fs::create_directories(dir / "folder list.vst3" / "Contents" / "Info.plist");
    fixture::write_file(dir / "plain file.vst3", xml_plist_with_version("1.0"));
    write_bundle(dir / "truncated.vst3", xml_plist_with_version("1.0").substr(0, 100));

    struct Case {
        const char* name;
        bool installed;
        std::optional<std::string> version;
    };
    const Case cases[] = {
        {"plain.vst3", true, "1.2.3"},
        {"binary.component", true, "7.0"},
        {"link.vst", true, "5.5"},
        {"dangling.vst", false, "old"},
        {"presets", true, std::nullopt},
        {"number.aaxplugin", true, std::nullopt},
        {"empty.vst3", true, ""},
        {"missing.vst3", false, "old"},
        // A link loop could not be looked through: something is there, so it counts as there.
        {"self.vst3", true, std::nullopt},
        {"loop a.vst3", true, std::nullopt},
        {"contents loop.vst3", true, std::nullopt},
        {"fifo list.vst3", true, std::nullopt},
        {"fifo.vst3", true, std::nullopt},
        {"folder list.vst3", true, std::nullopt},
        {"plain file.vst3", true, std::nullopt},
        {"truncated.vst3", true, std::nullopt},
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

// A bundle that ships a thousand effects lists a dictionary for each; its product shows the
// bundle's own version, not that of the next item. The binary twin is in the property-list
// table: GNUstep, which plays Foundation in the Apple-layers build, does not read the test
// writer's binary lists, and libplist's own writer gives a list this size three-byte offsets.
TEST(ScanComponents, ProductWithAManyEffectBundleShowsItsOwnVersion) {
    TempDir dir;
    write_bundle(dir / "Shell.component", fixture::audio_unit_info_xml(1000));
    write_bundle(dir / "Shell.vst3", xml_plist_with_version("9.9"));
    Product product{
        .name = "shell",
        .components = {component_at(dir / "Shell.component"), component_at(dir / "Shell.vst3")}};
    scan_components(product.components);
    EXPECT_EQ(product.components[0].version, "3.2.0");
    EXPECT_EQ(product_version_text(product), "3.2.0");
}

// A ticked bundle deleted behind the program's back loses its tick, and a failed removal with
// it, so that when it is installed again it comes back unticked.
TEST(ScanComponents, RemovedBundleLosesItsTickAndKeepsItsVersion) {
    TempDir dir;
    write_bundle(dir / "a.vst3", xml_plist_with_version("2.0"));
    std::vector<Component> components{component_at(dir / "a.vst3")};
    scan_components(components);
    ASSERT_TRUE(components[0].installed);
    ASSERT_EQ(components[0].version, "2.0");
    components[0].selected = true;
    components[0].outcome = RemovalOutcome::DeleteFailed;

    fs::remove_all(dir / "a.vst3");
    scan_components(components);
    EXPECT_FALSE(components[0].installed);
    EXPECT_FALSE(components[0].selected);
    EXPECT_FALSE(components[0].outcome.has_value());
    EXPECT_EQ(components[0].version, "2.0");
    EXPECT_EQ(components[0].path, (dir / "a.vst3").string());

    write_bundle(dir / "a.vst3", xml_plist_with_version("2.1"));
    scan_components(components);
    EXPECT_TRUE(components[0].installed);
    EXPECT_FALSE(components[0].selected);
    EXPECT_EQ(components[0].version, "2.1");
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

TEST(ScanComponents, ProductWithEveryItemMissingChangesOnlyInstalledAndTicks) {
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
            EXPECT_FALSE(now.selected);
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

// Root searches and reads every folder, so the scan runs in a child as an unprivileged user. An
// item in a folder the user may not search could not be looked at: it counts as still there.
TEST(ScanComponents, WhatTheUserMayNotSearchOrReadCountsAsStillThere) {
    TempDir dir;
    fs::permissions(dir.path(),
                    fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    write_bundle(dir / "locked" / "a.vst3", xml_plist_with_version("1.0"));
    write_bundle(dir / "closed contents.vst3", xml_plist_with_version("1.0"));
    write_bundle(dir / "unreadable list.vst3", xml_plist_with_version("1.0"));
    write_bundle(dir / "open.vst3", xml_plist_with_version("1.0"));
    fs::permissions(dir / "locked", fs::perms::none);
    fs::permissions(dir / "closed contents.vst3" / "Contents", fs::perms::none);
    fs::permissions(dir / "unreadable list.vst3" / "Contents" / "Info.plist", fs::perms::none);

    struct Case {
        const char* name;
        const char* expected;  // "installed" or "missing", then the version
    };
    const Case cases[] = {
        {"locked/a.vst3", "installed <none>"},
        {"closed contents.vst3", "installed <none>"},
        {"unreadable list.vst3", "installed <none>"},
        {"open.vst3", "installed 1.0"},
    };
    const auto result = fixture::run_in_child(fixture::ChildUser::Unprivileged, [&] {
        std::vector<Component> components;
        for (const Case& c : cases) {
            components.push_back(component_at(dir / c.name));
            components.back().version = "old";
        }
        scan_components(components);
        std::string out;
        for (const Component& component : components) {
            out += std::string(component.installed ? "installed " : "missing ") +
                   component.version.value_or("<none>") + "\n";
        }
        return out;
    });
    if (!result.user_switched) GTEST_SKIP() << "cannot switch to an unprivileged user here";
    ASSERT_TRUE(result.finished) << "the scan did not finish";
    std::string expected;
    for (const Case& c : cases) expected += std::string(c.expected) + "\n";
    EXPECT_EQ(result.output, expected);
}

}  // namespace
}  // namespace tarvelle
