// A user item that is, on disk, one of the catalogue's system items: with a home folder that is a
// link to the root folder, or that goes ".." after a link, vessor3's "User settings" is its
// factory presets folder. The catalogue's real system paths are laid out in a root folder of the
// test's own (chroot in a mount namespace of its own), so that the machine's disk is not touched.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "macOS/removal.hpp"
#include "plugin/catalogue.hpp"
#include "plugin/scan.hpp"
#include "support/bundle_fixture.hpp"
#include "support/child_process.hpp"
#include "support/private_world.hpp"
#include "support/recording_layer.hpp"
#include "support/temp_dir.hpp"

namespace tarvelle {
namespace {

namespace fs = std::filesystem;
using fixture::kSkipPrefix;
using fixture::TempDir;
using fixture::write_file;

constexpr std::string_view kSystemPresets = "/Library/Application Support/tarvelle/vessor3";

struct Case {
    const char* name;
    const char* home;
    // Run in the new root between the scan and the run, as a change behind the program's back.
    std::function<void()> after_scan;
};

// vessor3's "User settings" row: the scan's verdict, what the run launched, what it was left as.
std::string scan_and_remove_user_settings(const Case& c) {
    std::vector<Product> products = build_catalogue(std::string(c.home));
    Component* user_settings = nullptr;
    for (Component& component : products[0].components) {
        if (component.kind == ComponentKind::UserSettings) user_settings = &component;
    }
    if (user_settings == nullptr) return "no user settings row\n";
    for (Product& product : products) scan_components(product.components);
    std::ostringstream out;
    out << "offered " << user_settings->installed << "\n";
    if (c.after_scan) c.after_scan();
    // Ticked as a window drawn before the scan, or before the change, would have it.
    user_settings->installed = true;
    user_settings->selected = true;
    fixture::RecordingLayer layer;
    uninstall_selected(products, layer);
    for (const fixture::LayerCall& call : layer.launches()) out << call << "\n";
    out << "installed " << user_settings->installed << "\n";
    return out.str();
}

TEST(RemovalSystemPlace, UserRowNeverReachesASystemItem) {
    const Case cases[] = {
        {"a home folder that is a link to the root folder", "/Users/root-link", {}},
        {"a home folder with \"..\" after a link", "/Users/ana/up/..", {}},
        {"a user folder that is a link to the system's", "/Users/bo", {}},
        {"a user folder that became a link after the scan", "/Users/cy",
         [] {
             fs::remove_all("/Users/cy/Library/Application Support/tarvelle");
             fs::create_directory_symlink("/Library/Application Support/tarvelle",
                                          "/Users/cy/Library/Application Support/tarvelle");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir root;
        const fs::path presets = root / std::string(kSystemPresets).substr(1);
        write_file(presets / "factory.preset", "factory");
        fs::create_directories(root / "tmp");
        fs::create_directories(root / "proc");
        fs::create_directories(root / "Users" / "ana");
        fs::create_directory_symlink("/", root / "Users" / "root-link");
        fs::create_directory_symlink("/Users", root / "Users" / "ana" / "up");
        fs::create_directories(root / "Users" / "bo" / "Library" / "Application Support");
        fs::create_directory_symlink("/Library/Application Support/tarvelle",
                                     root / "Users/bo/Library/Application Support/tarvelle");
        write_file(root / "Users/cy/Library/Application Support/tarvelle/vessor3/mine.preset",
                   "mine");

        const auto result = fixture::run_in_child(fixture::ChildUser::Same, [&]() -> std::string {
            if (std::string why = fixture::enter_private_mounts(); !why.empty()) {
                return std::string(kSkipPrefix) + why;
            }
            // The mount table, which the run reads before it deletes anything.
            if (std::string why = fixture::bind_mount("/proc", root / "proc"); !why.empty()) {
                return std::string(kSkipPrefix) + why;
            }
            if (std::string why = fixture::change_root(root.path()); !why.empty()) {
                return std::string(kSkipPrefix) + why;
            }
            return scan_and_remove_user_settings(c);
        });
        if (result.output.starts_with(kSkipPrefix)) GTEST_SKIP() << result.output;
        ASSERT_TRUE(result.finished) << "the run did not finish: " << result.output;

        // Not offered where the scan sees it; where it changed after the scan, the run launches
        // nothing for it.
        const bool changed_after_scan = static_cast<bool>(c.after_scan);
        EXPECT_EQ(result.output, std::string("offered ") + (changed_after_scan ? "1" : "0") + "\n" +
                                     "installed 0\n");
        EXPECT_TRUE(fs::exists(presets / "factory.preset"));
    }
}

}  // namespace
}  // namespace tarvelle
