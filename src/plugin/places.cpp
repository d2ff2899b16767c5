#include "plugin/places.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "plugin/catalogue.hpp"

namespace tarvelle {

namespace {

bool means_missing(int error) {
    return error == ENOENT || error == ENOTDIR;
}

struct FreeDeleter {
    void operator()(char* text) const { std::free(text); }
};

SystemPlaces::Id identity(const struct stat& info) {
    return {info.st_dev, info.st_ino};
}

// The folder a resolved path is in; "/" for "/" itself.
std::string folder_of(const std::string& resolved) {
    const std::size_t slash = resolved.find_last_of('/');
    return slash == 0 || slash == std::string::npos ? "/" : resolved.substr(0, slash);
}

bool contains(const std::vector<SystemPlaces::Id>& ids, const SystemPlaces::Id& id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

}  // namespace

Presence presence(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) return Presence::Installed;
    // A name longer than the system allows names nothing that could be installed.
    return means_missing(errno) || errno == ENAMETOOLONG ? Presence::Missing : Presence::Unseen;
}

bool entry_is_gone(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) != 0 && means_missing(errno);
}

std::optional<std::string> real_path(const std::string& path) {
    const std::unique_ptr<char, FreeDeleter> resolved(::realpath(path.c_str(), nullptr));
    if (!resolved) return std::nullopt;
    return std::string(resolved.get());
}

bool reaches_system_place(const std::string& path) {
    SystemPlaces places;
    return places.reached_from(path);
}

bool SystemPlaces::reached_from(const std::string& path) {
    if (!looked_) look_at_system_places();
    if (unseen_) return true;
    Place place;
    switch (resolve(path, place)) {
        case Look::Missing: return false;
        case Look::Unseen: return true;
        case Look::Found: break;
    }
    // A system place itself, or a folder that holds one.
    if (contains(above_, place.id)) return true;
    // Inside a system place: each folder on the way up, by what it is, not by its name.
    for (std::string folder = place.path; folder != "/";) {
        folder = folder_of(folder);
        const std::optional<Id> id = id_of(folder);
        if (!id || contains(places_, *id)) return true;
    }
    return false;
}

void SystemPlaces::look_at_system_places() {
    looked_ = true;
    for (std::string_view path : system_place_paths()) {
        Place place;
        const Look look = resolve(std::string(path), place);
        if (look == Look::Missing) continue;
        if (look == Look::Unseen) {
            unseen_ = true;
            return;
        }
        places_.push_back(place.id);
        above_.push_back(place.id);
        // Every folder above it, up to the root; the folders above one already seen are in.
        for (std::string folder = place.path; folder != "/";) {
            folder = folder_of(folder);
            if (!folders_above_.insert(folder).second) break;
            const std::optional<Id> id = id_of(folder);
            if (!id) {
                unseen_ = true;
                return;
            }
            above_.push_back(*id);
        }
    }
}

SystemPlaces::Look SystemPlaces::resolve(const std::string& path, Place& place) {
    auto [at, added] = resolved_.try_emplace(path);
    if (added) at->second.look = resolve_once(path, at->second.place);
    place = at->second.place;
    return at->second.look;
}

SystemPlaces::Look SystemPlaces::resolve_once(const std::string& path, Place& place) {
    const auto failed = [] { return means_missing(errno) ? Look::Missing : Look::Unseen; };
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return failed();
    const std::size_t slash = path.find_last_of('/');
    const std::string_view name =
        slash == std::string::npos ? std::string_view() : std::string_view(path).substr(slash + 1);
    if (path == "/") {
        place = {path, identity(info)};
    } else if (S_ISLNK(info.st_mode) || name.empty() || name == "." || name == "..") {
        std::optional<std::string> resolved = real_path(path);
        if (!resolved) return failed();
        if (::stat(resolved->c_str(), &info) != 0) return failed();
        place = {std::move(*resolved), identity(info)};
    } else {
        // Not a link: its own name in the folder it is in, resolved.
        Place folder;
        if (resolve(slash == 0 ? "/" : path.substr(0, slash), folder) != Look::Found) {
            return Look::Unseen;  // its entry was there a moment ago
        }
        place = {(folder.path == "/" ? std::string() : folder.path) + "/" + std::string(name),
                 identity(info)};
    }
    ids_.try_emplace(place.path, place.id);
    return Look::Found;
}

std::optional<SystemPlaces::Id> SystemPlaces::id_of(const std::string& resolved) {
    auto [at, added] = ids_.try_emplace(resolved);
    if (added) {
        struct stat info {};
        if (::stat(resolved.c_str(), &info) == 0) at->second = identity(info);
    }
    return at->second;
}

}  // namespace tarvelle
