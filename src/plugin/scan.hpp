#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "plugin/catalogue.hpp"

namespace tarvelle {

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

// Sets `installed` from `presence` of each path and, for what is installed, `version` from the
// bundle. A place that could not be looked at counts as installed, without a version. A user
// item that is, on disk, one of the catalogue's system items counts as missing, so that it is
// never offered. A missing item keeps its earlier version but loses its tick and the failure of
// an earlier removal.
void scan_components(std::span<Component> components);

}  // namespace tarvelle
