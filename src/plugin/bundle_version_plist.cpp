// Reads the bundle's information property list with libplist, where Foundation is absent.
#include <fcntl.h>
#include <plist/plist.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <vector>

#include "plugin/bundle_version.hpp"
#include "plugin/file_descriptor.hpp"
#include "plugin/information_list.hpp"
#include "plugin/property_list.hpp"
#include "plugin/property_list_check.hpp"
#include "plugin/utf8.hpp"

namespace tarvelle {

namespace {

struct PlistDeleter {
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistNode = std::unique_ptr<std::remove_pointer_t<plist_t>, PlistDeleter>;

// The whole list when it is a regular file of at most the limit, checked again on the open file.
std::optional<std::vector<char>> read_information_list(const std::string& path) {
    if (!is_readable_information_list(path)) return std::nullopt;
    // Non-blocking, for a FIFO swapped in after the check.
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.get() < 0) return std::nullopt;
    struct stat info {};
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<std::uint64_t>(info.st_size) > kMaxInformationListSize) {
        return std::nullopt;
    }
    std::vector<char> bytes(static_cast<std::size_t>(info.st_size) + 1);
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = ::read(file.get(), bytes.data() + filled, bytes.size() - filled);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::nullopt;
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    // A file that grew past the limit while being read.
    if (filled > kMaxInformationListSize) return std::nullopt;
    bytes.resize(filled);
    return bytes;
}

// Nothing for a list that the checks refuse, since libplist cannot read it safely.
PlistNode parse(std::string_view bytes) {
    if (!is_safe_to_parse(bytes)) return nullptr;
    plist_t root = nullptr;
    const auto length = static_cast<std::uint32_t>(bytes.size());
    if (is_binary_property_list(bytes)) {
        plist_from_bin(bytes.data(), length, &root);
    } else {
        plist_from_xml(bytes.data(), length, &root);
    }
    return PlistNode(root);
}

}  // namespace

std::optional<std::string> version_from_property_list(std::string_view bytes) {
    if (bytes.empty() || bytes.size() > kMaxInformationListSize) return std::nullopt;
    const PlistNode root = parse(bytes);
    if (!root || plist_get_node_type(root.get()) != PLIST_DICT) return std::nullopt;
    const plist_t value = plist_dict_get_item(root.get(), "CFBundleShortVersionString");
    if (value == nullptr || plist_get_node_type(value) != PLIST_STRING) return std::nullopt;
    std::uint64_t length = 0;
    const char* text = plist_get_string_ptr(value, &length);
    if (text == nullptr) return std::nullopt;
    std::string version(text, static_cast<std::size_t>(length));
    if (!is_valid_utf8(version)) return std::nullopt;
    return version;
}

std::optional<std::string> read_bundle_version(std::string_view path) {
    const auto bytes = read_information_list(information_list_path(path));
    if (!bytes) return std::nullopt;
    return version_from_property_list(std::string_view(bytes->data(), bytes->size()));
}

}  // namespace tarvelle
