#include "support/private_world.hpp"

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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

std::string change_root(const std::filesystem::path& root) {
    if (::chroot(root.c_str()) != 0) return failure("chroot");
    if (::chdir("/") != 0) return failure("chdir");
    return {};
}

}  // namespace tarvelle::fixture
