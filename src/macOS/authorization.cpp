// What every authorization layer shares.
#include "macOS/authorization.hpp"

#include <unistd.h>

#include <array>
#include <cerrno>

namespace tarvelle {

void read_to_end(std::FILE* stream) {
    std::array<char, 4096> scratch;
    const int fd = ::fileno(stream);
    for (;;) {
        const ssize_t got = ::read(fd, scratch.data(), scratch.size());
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return;
    }
}

ToolEnd Authorization::run_to_end(std::string_view tool, std::span<const std::string> arguments) {
    const ToolOutput output = launch_with_output(tool, arguments);
    if (!output) return {};
    read_to_end(output.get());
    return {.launched = true};
}

}  // namespace tarvelle
