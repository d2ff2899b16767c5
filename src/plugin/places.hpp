#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tarvelle {

// The rules about places, side by side: what is there, what is gone, what a place resolves to,
// and which places belong to the system. The scan, the removal and the front ends ask here.

// What a look at an item's place shows, links followed. Only a missing entry is proof that an
// item is not there; a place the program could not look at (a parent it may not search, a link
// loop, a read error) counts as still there.
enum class Presence : std::uint8_t {
    Installed,
    Missing,  // stat failed with ENOENT or ENOTDIR (gone, or a link whose target is gone), or
              // ENAMETOOLONG
    Unseen,   // stat failed otherwise
};

Presence presence(const std::string& path);

// Whether the entry itself is gone (lstat fails with ENOENT or ENOTDIR): the proof a receipt is
// forgotten on. A link whose target is gone is still an entry.
bool entry_is_gone(const std::string& path);

// What `path` resolves to on disk (realpath: every link and ".." followed); nothing when it
// cannot be resolved.
std::optional<std::string> real_path(const std::string& path);

// Whether the place that `path` resolves to lies at or below a system place, or holds one: what
// a user item's removal would reach. The system places are every system item of the catalogue and
// the folders they live in, as they are on disk at the moment of the call. Places are compared by
// device and inode, each folder on the way up from where it resolves, so that a link, ".." or a
// bind mount reaches the same folder under any name; a user folder moved to another disk and
// linked back reaches none. True also where `path` or a system place could not be looked at
// (other than being missing), since nothing then shows that they are apart.
bool reaches_system_place(const std::string& path);

// The same question for many places, with the system places looked at once, at the first
// question: a scan asks it of every user item it finds, and pays for the look only then.
class SystemPlaces {
public:
    bool reached_from(const std::string& path);

    // A folder or item as it is on disk: its device and inode.
    struct Id {
        dev_t device;
        ino_t inode;
        bool operator==(const Id&) const = default;
    };

private:
    enum class Look : std::uint8_t { Found, Missing, Unseen };
    struct Place {
        std::string path;  // resolved
        Id id;
    };

    void look_at_system_places();
    // `path` resolved, as realpath does, each entry on the way looked at once for every question:
    // an entry that is not a link is its own name in its folder resolved; a link is resolved in
    // full.
    Look resolve(const std::string& path, Place& place);
    Look resolve_once(const std::string& path, Place& place);
    // The device and inode of a resolved folder, looked at once.
    std::optional<Id> id_of(const std::string& resolved);

    bool looked_ = false;
    bool unseen_ = false;     // a system place could not be looked at
    std::vector<Id> places_;  // the system places
    std::vector<Id> above_;   // the system places and every folder above them
    struct Resolved {
        Look look = Look::Missing;
        Place place;
    };
    std::set<std::string> folders_above_;
    std::map<std::string, Resolved> resolved_;      // by the path as asked
    std::map<std::string, std::optional<Id>> ids_;  // by resolved path
};

}  // namespace tarvelle
