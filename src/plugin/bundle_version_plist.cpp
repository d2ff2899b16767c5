// Reads the bundle's information property list with libplist, where Foundation is absent.
#include <fcntl.h>
#include <plist/plist.h>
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

// The whole list when it is a regular file of at most the limit, as the stat before opening found
// it. A FIFO or device swapped in after that stat is opened non-blocking, so that no read waits
// on it, and a file that has grown since gives nothing: the buffer holds one byte more than the
// stat found, and a read that fills it has met a different file. No second stat of the open
// file: it cost a tenth of the scan's system calls and told nothing the read does not.
std::optional<std::vector<char>> read_information_list(const std::string& path) {
    const auto size = readable_information_list_size(path);
    if (!size) return std::nullopt;
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.get() < 0) return std::nullopt;
    std::vector<char> bytes(static_cast<std::size_t>(*size) + 1);
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = ::read(file.get(), bytes.data() + filled, bytes.size() - filled);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::nullopt;
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    if (filled > *size) return std::nullopt;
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
