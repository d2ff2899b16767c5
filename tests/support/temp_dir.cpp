#include "support/temp_dir.hpp"

#include <stdlib.h>
#include <unistd.h>  // mkdtemp on macOS; the GNU C library has it in stdlib.h, as POSIX says

#include <stdexcept>
#include <string>
#include <system_error>

namespace tarvelle::fixture {

namespace fs = std::filesystem;

TempDir::TempDir() : TempDir(fs::temp_directory_path(), "tarvelle-test-") {}

TempDir::TempDir(const fs::path& parent, std::string_view prefix) {
    std::string pattern = (parent / (std::string(prefix) + "XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

namespace {

// Gives back the rights a test may have taken below `folder`, without following links.
void restore_rights(const fs::path& folder) {
    std::error_code error;
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, error);
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (it->is_directory(error) && !it->is_symlink(error)) restore_rights(it->path());
    }
}

}  // namespace

TempDir::~TempDir() {
    restore_rights(path_);
    std::error_code error;
    fs::remove_all(path_, error);
}

bool is_inside_scratch_folder(const fs::path& path) {
    const fs::path item = fs::absolute(path).lexically_normal();
    for (const fs::path& scratch : {fs::temp_directory_path(), fs::path("/tmp")}) {
        const fs::path relative = item.lexically_relative(scratch.lexically_normal());
        if (!relative.empty() && *relative.begin() != "." && *relative.begin() != "..") {
            return true;
        }
    }
    return false;
}

}  // namespace tarvelle::fixture
