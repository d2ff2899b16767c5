// src/macOS/mount_table_apple.cpp against the played getmntinfo, and a removal run through it.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <filesystem>
#include <string>
#include <vector>

#include "macOS/mount_table.hpp"
#include "macOS/removal.hpp"
#include "mount_table_player.hpp"
#include "support/bundle_fixture.hpp"
#include "support/recording_layer.hpp"
#include "support/temp_dir.hpp"

namespace tarvelle {
namespace {

namespace fs = std::filesystem;
using fixture::mount_table_player;

TEST(AppleMountTable, NamesEveryMountPointWithoutWaitingForFileSystems) {
    const std::string longest(kMountOnNameSize, 'a');  // fills the field, no NUL after it
    // The full field comes before another entry, so that reading past it would show.
    mount_table_player().mount_points = {"/", longest, "/Volumes/Sample Drive"};
    EXPECT_EQ(read_mount_points(),
              (std::vector<std::string>{"/", longest, "/Volumes/Sample Drive"}));
    EXPECT_EQ(mount_table_player().flags_asked, std::vector<int>{MNT_NOWAIT});

    mount_table_player().fails = true;
    EXPECT_EQ(read_mount_points(), std::nullopt);
}

// The run reads the table before it deletes: a volume inside the item, or a table that could not
// be read, leaves the item and its receipt, and the row says it could not be removed.
TEST(AppleMountTable, ItemHoldingAMountIsLeftWhole) {
    struct Case {
        const char* name;
        const char* mount_below;  // below the item; null: none
        bool table_fails;
    };
    const Case cases[] = {
        {"a volume inside the item", "Sample Drive", false},
        {"the table could not be read", nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mount_table_player().reset();
        fixture::TempDir dir;
        const fs::path item = dir / "kurlo";
        fixture::write_file(item / "a.preset", "a");
        if (c.mount_below) {
            mount_table_player().mount_points = {"/", (item / c.mount_below).string()};
        }
        mount_table_player().fails = c.table_fails;
        std::vector<Product> products{
            {"p", {Component{.path = item.string(), .receipt_id = "com.test.kurlo"}}}};
        products[0].components[0].installed = true;
        products[0].components[0].selected = true;

        fixture::RecordingLayer layer;
        uninstall_selected(products, layer);

        EXPECT_TRUE(layer.launches().empty());
        EXPECT_TRUE(fs::exists(item / "a.preset"));
        EXPECT_EQ(products[0].components[0].outcome, RemovalOutcome::HoldsMount);
        EXPECT_TRUE(products[0].components[0].installed);
    }
}

}  // namespace
}  // namespace tarvelle
