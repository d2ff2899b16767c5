#pragma once

#include <filesystem>
#include <string_view>

namespace tarvelle::fixture {

// A fresh folder under the system's temporary folder, removed with everything in it when the
// object goes, even where a test took away permissions below it.
class TempDir {
public:
    TempDir();
    // A fresh folder named `prefix` and six random characters, inside `parent`; for tests that
    // need a path of an exact length.
    TempDir(const std::filesystem::path& parent, std::string_view prefix);
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir();

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& relative) const {
        return path_ / relative;
    }

private:
    std::filesystem::path path_;
};

// True for a path below the system's temporary folder or "/tmp" (not the folder itself). Fakes
// that delete act only there, so that a broken guard cannot reach the rest of the disk.
bool is_inside_scratch_folder(const std::filesystem::path& path);

}  // namespace tarvelle::fixture
