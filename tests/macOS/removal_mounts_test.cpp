// Whether a mount keeps an item from being deleted, decided on a mount table handed in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "macOS/removal.hpp"

namespace tarvelle {
namespace {

TEST(RemovalMounts, AnythingMountedAtOrBelowTheItemHoldsIt) {
    const std::string kurlo = "/Users/ana/Documents/tarvelle/kurlo";
    struct Case {
        const char* name;
        std::string place;
        std::vector<std::string> mount_points;
        bool holds;
    };
    const Case cases[] = {
        {"only the root and system volumes", kurlo, {"/", "/System/Volumes/Data", "/dev"}, false},
        {"a volume at the item itself", kurlo, {"/", kurlo}, true},
        {"a volume inside the item", kurlo, {"/", kurlo + "/Sample Drive"}, true},
        {"a volume deep inside the item", kurlo, {"/", kurlo + "/a/b/c d"}, true},
        {"written with a trailing slash", kurlo, {"/", kurlo + "/Sample Drive/"}, true},
        {"the item written with a trailing slash", kurlo + "/", {"/", kurlo + "/x"}, true},
        {"a neighbour whose name starts alike",
         kurlo,
         {"/", kurlo + "2", kurlo + " presets"},
         false},
        {"a volume above the item", kurlo, {"/", "/Users", "/Users/ana/Documents"}, false},
        {"a volume beside the item", kurlo, {"/Users/ana/Documents/tarvelle/zenku/x"}, false},
        {"an empty table", kurlo, {}, false},
        {"the root folder holds every mount", "/", {"/Volumes/Drive"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(holds_mount(c.place, c.mount_points), c.holds);
    }
}

}  // namespace
}  // namespace tarvelle
