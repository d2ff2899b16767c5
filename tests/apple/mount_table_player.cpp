#include "mount_table_player.hpp"

#include <sys/mount.h>

#include <algorithm>
#include <cstring>

namespace tarvelle::fixture {

MountTablePlayer& mount_table_player() {
    static MountTablePlayer player;
    return player;
}

}  // namespace tarvelle::fixture

extern "C" int getmntinfo(struct statfs** mntbufp, int flags) {
    static std::vector<struct statfs> buffer;
    tarvelle::fixture::MountTablePlayer& player = tarvelle::fixture::mount_table_player();
    player.flags_asked.push_back(flags);
    if (player.fails) return 0;
    buffer.assign(player.mount_points.size(), statfs{});
    for (std::size_t i = 0; i < buffer.size(); ++i) {
        // A name as long as the field fills it without a terminating NUL.
        const std::string& name = player.mount_points[i];
        std::memcpy(buffer[i].f_mntonname, name.data(),
                    std::min(name.size(), sizeof buffer[i].f_mntonname));
    }
    *mntbufp = buffer.data();
    return static_cast<int>(buffer.size());
}
