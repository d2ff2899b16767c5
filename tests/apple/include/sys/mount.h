// Stands in for macOS's <sys/mount.h> where it does not exist, so that
// src/macOS/mount_table_apple.cpp compiles unchanged into the tests. Written from Apple's
// documentation of getmntinfo(3) and statfs(2): the one function, flag and field the mount table
// uses, with their documented signature, value and size, and nothing else. Never part of the
// program; tests/apple/mount_table_player.cpp implements the function.
#pragma once

extern "C" {

// MAXPATHLEN on macOS.
inline constexpr int kMountOnNameSize = 1024;

struct statfs {
    char f_mntonname[kMountOnNameSize];  // the folder the file system is mounted on
};

enum : int {
    MNT_NOWAIT = 2,  // answer from what the system already knows; do not ask file systems
};

int getmntinfo(struct statfs** mntbufp, int flags);
}
