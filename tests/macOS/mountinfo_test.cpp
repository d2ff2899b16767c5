// The Linux mount table as the kernel writes it (proc_pid_mountinfo(5)).
#include "macOS/mountinfo.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "macOS/mount_table.hpp"

namespace tarvelle {
namespace {

// Lines as a Linux machine writes them: optional fields (none, one, several) before the "-",
// and the characters the kernel escapes in a mount point.
constexpr std::string_view kMountinfo =
    "21 27 0:20 / /proc rw,relatime - proc proc rw\n"
    "27 1 254:0 / / rw,relatime shared:1 - ext4 /dev/vda rw\n"
    "36 27 98:0 /mnt1 /mnt2 rw,noatime master:1 - ext3 /dev/root rw,errors=continue\n"
    "40 27 254:0 /home/ana/Music /home/ana/Documents/tarvelle/kurlo/My\\040Music rw,relatime "
    "shared:1 master:7 propagate_from:2 - ext4 /dev/vda rw\n"
    "41 27 0:40 / /media/tab\\011and\\012newline rw - tmpfs tmpfs rw\n"
    "42 27 0:41 / /media/back\\134slash\\040(deleted) rw - tmpfs tmpfs rw\n"
    "43 27 0:42 / /media/not\\x\\09\\4 rw - tmpfs tmpfs rw\n"
    "\n"
    "44 27 0:43 / /media/last rw - tmpfs tmpfs rw";

TEST(Mountinfo, GivesEveryMountPointDecoded) {
    const std::vector<std::string> expected{
        "/proc",
        "/",
        "/mnt2",
        "/home/ana/Documents/tarvelle/kurlo/My Music",
        "/media/tab\tand\nnewline",
        "/media/back\\slash (deleted)",
        "/media/not\\x\\09\\4",  // not an escape: a backslash without three octal digits stays
        "/media/last",
    };
    EXPECT_EQ(mount_points_in_mountinfo(kMountinfo), expected);
}

TEST(Mountinfo, LinesCutShortGiveNothing) {
    EXPECT_EQ(mount_points_in_mountinfo("21 27 0:20 /\n21 27 0:20 / \n"),
              std::vector<std::string>{});
}

TEST(Mountinfo, ThisProcessHasItsRootMounted) {
    const auto points = read_mount_points();
    ASSERT_TRUE(points.has_value());
    EXPECT_NE(std::find(points->begin(), points->end(), "/"), points->end());
}

}  // namespace
}  // namespace tarvelle
