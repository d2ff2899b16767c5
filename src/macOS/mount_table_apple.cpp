// The mount table through getmntinfo. Only platform calls live here; what a mount means for a
// removal is decided by the removal code.
#include <sys/mount.h>
#include <sys/param.h>

#include <cstring>

#include "macOS/mount_table.hpp"

namespace tarvelle {

std::optional<std::vector<std::string>> read_mount_points() {
    // The table lives in a buffer of the C library's own, reused by the next call; nothing here
    // frees it. MNT_NOWAIT keeps an unanswering network volume from holding the run.
    struct statfs* table = nullptr;
    const int count = ::getmntinfo(&table, MNT_NOWAIT);
    if (count <= 0 || table == nullptr) return std::nullopt;
    std::vector<std::string> points;
    points.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const char* name = table[i].f_mntonname;
        points.emplace_back(name, ::strnlen(name, sizeof table[i].f_mntonname));
    }
    return points;
}

}  // namespace tarvelle
