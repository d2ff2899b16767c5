#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "macOS/removal.hpp"
#include "support/bundle_fixture.hpp"
#include "support/recording_layer.hpp"
#include "support/temp_dir.hpp"

namespace tarvelle {
namespace {

namespace fs = std::filesystem;
using fixture::acquire_call;
using fixture::forget_call;
using fixture::LayerCall;
using fixture::RecordingLayer;
using fixture::release_call;
using fixture::remove_call;
using fixture::TempDir;
using RemoveTool = RecordingLayer::RemoveTool;

constexpr std::string_view kReceipt = "com.tarvelle.guarded";

// Runs with `folder` as the working directory, so that relative paths can exist.
class InFolder {
public:
    explicit InFolder(const fs::path& folder) : previous_(fs::current_path()) {
        fs::current_path(folder);
    }
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;
    ~InFolder() {
        std::error_code ignored;
        fs::current_path(previous_, ignored);
    }

private:
    fs::path previous_;
};

std::vector<Product> one_ticked_item(const std::string& path) {
    return {{"p", {Component{.path = path, .receipt_id = kReceipt, .selected = true}}}};
}

TEST(RemovalGuards, DecideWhatReachesTheRemoveTool) {
    TempDir dir;
    TempDir short_dir("/tmp", "tv-");  // "/tmp/tv-XXXXXX": 14 bytes
    ASSERT_EQ(short_dir.path().string().size(), 14u);
    const InFolder in_dir(dir.path());

    const std::string nineteen = (short_dir / "abcd").string();
    const std::string twenty = (short_dir / "abcde").string();
    const std::string relative_nineteen = "relative-path-19-by";
    const std::string relative_longer = "relative-path-of-twenty-or-more-bytes";
    const std::string not_utf8 = (dir / "caf\xE9.vst3").string();
    // Everything up to the NUL byte exists; the tool would get only that part.
    const std::string with_nul = (dir / "parent").string() + std::string("\0/item.vst3", 11);
    ASSERT_EQ(nineteen.size(), 19u);
    ASSERT_EQ(twenty.size(), 20u);
    ASSERT_EQ(relative_nineteen.size(), 19u);

    struct Case {
        const char* name;
        std::string path;
        RemoveTool tool;
        RemovalOutcome outcome;
        bool launched;
        bool installed;  // after the run's rescan
    };
    const Case cases[] = {
        {"19 bytes", nineteen, RemoveTool::Deletes, RemovalOutcome::PathTooShort, false, true},
        {"exactly 20 bytes", twenty, RemoveTool::Deletes, RemovalOutcome::Removed, true, false},
        {"relative, 19 bytes", relative_nineteen, RemoveTool::Deletes, RemovalOutcome::PathTooShort,
         false, true},
        {"relative, 20 bytes or more", relative_longer, RemoveTool::Deletes,
         RemovalOutcome::PathNotAbsolute, false, true},
        {"not UTF-8", not_utf8, RemoveTool::Deletes, RemovalOutcome::PathNotText, false, true},
        {"NUL byte", with_nul, RemoveTool::Deletes, RemovalOutcome::PathNotText, false, true},
        {"failed launch", (dir / "launch.vst3").string(), RemoveTool::FailsToLaunch,
         RemovalOutcome::DeleteFailed, true, true},
        {"no pipe", (dir / "pipe.vst3").string(), RemoveTool::GivesNoPipe,
         RemovalOutcome::DeleteFailed, true, true},
        {"tool leaves the item", (dir / "left.vst3").string(), RemoveTool::LeavesItem,
         RemovalOutcome::DeleteFailed, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string on_disk = c.path.substr(0, c.path.find('\0'));
        std::error_code error;
        fs::create_directories(fs::path(on_disk) / "Contents", error);
        if (error && c.outcome == RemovalOutcome::PathNotText)
            continue;  // the disk refuses the name
        ASSERT_FALSE(error) << error.message();
        std::vector<Product> products = one_ticked_item(c.path);

        RecordingLayer layer;
        layer.remove_tool = c.tool;
        uninstall_selected(products, layer);

        // The receipt goes only with the item: an item that stays keeps it.
        std::vector<LayerCall> expected{acquire_call()};
        if (c.launched) expected.push_back(remove_call(c.path));
        if (!c.installed) expected.push_back(forget_call(kReceipt));
        expected.push_back(release_call());
        EXPECT_EQ(layer.calls, expected);

        const Component& component = products[0].components[0];
        EXPECT_EQ(component.outcome, c.outcome);
        EXPECT_EQ(component.installed, c.installed);
        EXPECT_FALSE(component.selected);
        EXPECT_EQ(fs::exists(on_disk), c.installed);
    }
}

// Skipped items are not handed to the remove tool. The receipt of one that is gone is forgotten
// in a run that removes another item; a dangling link is still an entry, so its receipt stays.
// The earlier outcome stays only where the item does.
TEST(RemovalGuards, SkippedItemsAreNotHandedToTheRemoveTool) {
    TempDir dir;
    fs::create_directory_symlink(dir / "nowhere", dir / "dangling.vst3");
    struct Case {
        const char* name;
        std::string path;
        bool installed;
        bool forgotten;
    };
    const Case cases[] = {
        {"the root folder", "/", true, false},
        {"missing", (dir / "missing.vst3").string(), false, true},
        {"dangling link", (dir / "dangling.vst3").string(), false, false},
        {"empty", "", false, true},
    };
    const std::string other = (dir / "other.vst3").string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::create_directories(other);
        std::vector<Product> products = one_ticked_item(c.path);
        products[0].components[0].outcome = RemovalOutcome::DeleteFailed;
        products[0].components.push_back(Component{.path = other, .selected = true});

        RecordingLayer layer;
        layer.remove_tool = RemoveTool::Deletes;  // reaches only the temporary folder
        uninstall_selected(products, layer);

        std::vector<LayerCall> expected{acquire_call()};
        if (c.forgotten) expected.push_back(forget_call(kReceipt));
        expected.push_back(remove_call(other));
        expected.push_back(release_call());
        EXPECT_EQ(layer.calls, expected);
        const Component& component = products[0].components[0];
        EXPECT_EQ(component.outcome,
                  c.installed ? std::optional(RemovalOutcome::DeleteFailed) : std::nullopt);
        EXPECT_EQ(component.installed, c.installed);
        EXPECT_FALSE(component.selected);
    }
    EXPECT_TRUE(fs::is_symlink(dir / "dangling.vst3"));
}

// A failure stays with its item until that item is removed again: a run for other items keeps
// it.
TEST(RemovalGuards, UntickedItemKeepsItsEarlierOutcome) {
    TempDir dir;
    fs::create_directories(dir / "kept.vst3");
    fs::create_directories(dir / "other.vst3");
    std::vector<Product> products = one_ticked_item((dir / "kept.vst3").string());
    products[0].components.push_back(
        Component{.path = (dir / "other.vst3").string(), .selected = true});
    Component& component = products[0].components[0];
    component.selected = false;
    component.outcome = RemovalOutcome::DeleteFailed;

    RecordingLayer layer;
    uninstall_selected(products, layer);

    EXPECT_EQ(component.outcome, RemovalOutcome::DeleteFailed);
    EXPECT_TRUE(component.installed);
    EXPECT_EQ(layer.calls,
              (std::vector<LayerCall>{acquire_call(), remove_call((dir / "other.vst3").string()),
                                      release_call()}));
}

}  // namespace
}  // namespace tarvelle
