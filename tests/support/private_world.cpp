#include "support/private_world.hpp"

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

namespace tarvelle::fixture {

namespace {

std::string failure(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

}  // namespace

std::string enter_private_mounts() {
    if (::unshare(CLONE_NEWNS) != 0 && ::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
        return failure("a mount namespace of its own");
    }
    // Without this, a bind mount made here would show up in the namespace the test runs in.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return failure("private mounts");
    }
    return {};
}

std::string bind_mount(const std::filesystem::path& source, const std::filesystem::path& target) {
    if (::mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0) {
        return failure("bind mount");
    }
    return {};
}

std::string bind_system_programs(const std::filesystem::path& root) {
    namespace fs = std::filesystem;
    const auto bind_read_only = [&root](const fs::path& folder) -> std::string {
        const fs::path target = root / folder.relative_path();
        std::error_code error;
        fs::create_directories(target, error);
        if (std::string why = bind_mount(folder, target); !why.empty()) return why;
        // A broken guard in the test must not reach the machine's own programs.
        if (::mount(nullptr, target.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) !=
            0) {
            return failure("read-only bind mount");
        }
        return {};
    };
    if (std::string why = bind_read_only("/usr"); !why.empty()) return why;
    for (const char* top : {"/bin", "/sbin", "/lib", "/lib32", "/lib64"}) {
        std::error_code error;
        const fs::file_status status = fs::symlink_status(top, error);
        if (error || !fs::exists(status)) continue;
        if (fs::is_symlink(status)) {
            fs::create_symlink(fs::read_symlink(top), root / fs::path(top).relative_path(), error);
            if (error) return "link " + std::string(top) + ": " + error.message();
        } else if (std::string why = bind_read_only(top); !why.empty()) {
            return why;
        }
    }
    std::error_code error;
    fs::create_directories(root / "dev", error);
    std::ofstream(root / "dev" / "null").close();
    return bind_mount("/dev/null", root / "dev" / "null");
}

std::string change_root(const std::filesystem::path& root) {
    if (::chroot(root.c_str()) != 0) return failure("chroot");
    if (::chdir("/") != 0) return failure("chdir");
    return {};
}

}  // namespace tarvelle::fixture
