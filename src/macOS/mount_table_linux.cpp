// The mount table of this process's mount namespace, from /proc/self/mountinfo.
#include <algorithm>
#include <fstream>
#include <iterator>

#include "macOS/mount_table.hpp"
#include "macOS/mountinfo.hpp"

namespace tarvelle {

namespace {

bool is_octal_digit(char c, char highest = '7') {
    return c >= '0' && c <= highest;
}

// The kernel writes a space, tab, newline or backslash of a path as a backslash and three octal
// digits; anything else stands as it is.
std::string decode_field(std::string_view field) {
    std::string decoded;
    decoded.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        // Three octal digits make one byte, so the first is at most 3.
        if (field[i] == '\\' && i + 3 < field.size() && is_octal_digit(field[i + 1], '3') &&
            is_octal_digit(field[i + 2]) && is_octal_digit(field[i + 3])) {
            decoded += static_cast<char>(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) |
                                         (field[i + 3] - '0'));
            i += 3;
        } else {
            decoded += field[i];
        }
    }
    return decoded;
}

}  // namespace

std::vector<std::string> mount_points_in_mountinfo(std::string_view text) {
    std::vector<std::string> points;
    std::size_t line_start = 0;
    while (line_start < text.size()) {
        const std::size_t line_end = std::min(text.find('\n', line_start), text.size());
        const std::string_view line = text.substr(line_start, line_end - line_start);
        line_start = line_end + 1;
        // Mount ID, parent ID, major:minor, root, then the mount point; the optional fields and
        // the rest come after it, so its place does not move.
        std::size_t field_start = 0;
        for (int field = 0; field < 4 && field_start != std::string_view::npos; ++field) {
            const std::size_t space = line.find(' ', field_start);
            field_start = space == std::string_view::npos ? space : space + 1;
        }
        if (field_start == std::string_view::npos) continue;
        const std::size_t field_end = std::min(line.find(' ', field_start), line.size());
        if (field_end == field_start) continue;
        points.push_back(decode_field(line.substr(field_start, field_end - field_start)));
    }
    return points;
}

std::optional<std::vector<std::string>> read_mount_points() {
    std::ifstream table("/proc/self/mountinfo");
    const std::string text{std::istreambuf_iterator<char>(table), {}};
    // Every namespace has its root mounted: an empty table is one that could not be read.
    if (!table || text.empty()) return std::nullopt;
    return mount_points_in_mountinfo(text);
}

}  // namespace tarvelle
