#pragma once

// getmntinfo as the tests play it: a mount table the test chooses, handed back the way the C
// library hands back its own (one buffer, reused by the next call), with each call's flags
// recorded.

#include <string>
#include <vector>

namespace tarvelle::fixture {

struct MountTablePlayer {
    std::vector<std::string> mount_points{"/"};
    bool fails = false;  // getmntinfo answers 0, as when the system could not give the table
    std::vector<int> flags_asked;

    void reset() { *this = MountTablePlayer{}; }
};

MountTablePlayer& mount_table_player();

}  // namespace tarvelle::fixture
