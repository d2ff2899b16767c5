// The limits of run_in_child, on Linux, the only system whose tests use them: the memory bound is
// counted from /proc, which macOS does not have.
#include <sys/resource.h>
#include <unistd.h>

#include <cstddef>
#include <fstream>

#include "support/child_process.hpp"

namespace tarvelle::fixture {

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

// The address space this process holds now, from the first field of /proc/self/statm (pages).
std::size_t address_space_in_use() {
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    statm >> pages;
    return pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

bool apply(const ChildLimits& limits) {
    const rlimit cpu{limits.cpu_seconds, limits.cpu_seconds};
    if (::setrlimit(RLIMIT_CPU, &cpu) != 0) return false;
    if (kAddressSanitizer) return true;
    const rlim_t memory = address_space_in_use() + limits.memory_headroom;
    const rlimit address_space{memory, memory};
    return ::setrlimit(RLIMIT_AS, &address_space) == 0;
}

}  // namespace

ChildResult run_in_child(ChildLimits limits, const std::function<std::string()>& body) {
    return run_prepared_child([limits] { return apply(limits) ? 0 : 1; }, body);
}

}  // namespace tarvelle::fixture
