#include "plugin/property_list_check.hpp"

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace tarvelle {

namespace {

constexpr std::string_view kBinaryMagic = "bplist00";
constexpr std::uint64_t kTrailerSize = 32;

// Offsets and counts are kept as integers into `bytes`; no pointer is formed from them.
class BinaryList {
public:
    explicit BinaryList(std::string_view bytes) : bytes_(bytes) {}

    bool check() {
        if (bytes_.size() < kBinaryMagic.size() + kTrailerSize) return false;
        const std::uint64_t trailer = bytes_.size() - kTrailerSize;
        offset_size_ = byte_at(trailer + 6);
        ref_size_ = byte_at(trailer + 7);
        object_count_ = read_big_endian(trailer + 8, 8);
        const std::uint64_t root = read_big_endian(trailer + 16, 8);
        table_ = read_big_endian(trailer + 24, 8);
        if (!is_integer_size(offset_size_) || !is_integer_size(ref_size_)) return false;
        if (object_count_ == 0 || root >= object_count_) return false;
        if (table_ < kBinaryMagic.size() || table_ >= trailer) return false;
        if (object_count_ > (trailer - table_) / offset_size_) return false;
        for (std::uint64_t index = 0; index < object_count_; ++index) {
            const std::uint64_t offset = object_offset(index);
            if (offset < kBinaryMagic.size() || offset >= table_) return false;
        }
        return check_containers_from(root);
    }

private:
    struct Container {
        std::uint64_t first_ref;
        std::uint64_t ref_count;
    };

    static bool is_integer_size(std::uint64_t size) {
        return size == 1 || size == 2 || size == 4 || size == 8;
    }

    std::uint8_t byte_at(std::uint64_t offset) const {
        return static_cast<std::uint8_t>(bytes_[static_cast<std::size_t>(offset)]);
    }

    std::uint64_t read_big_endian(std::uint64_t offset, std::uint64_t size) const {
        std::uint64_t value = 0;
        for (std::uint64_t i = 0; i < size; ++i) value = (value << 8) | byte_at(offset + i);
        return value;
    }

    std::uint64_t object_offset(std::uint64_t index) const {
        return read_big_endian(table_ + index * offset_size_, offset_size_);
    }

    static bool is_container_marker(std::uint8_t marker) {
        const int type = marker >> 4;
        return type == 0xA || type == 0xC || type == 0xD;  // array, set, dictionary
    }

    // Where the references of the container at `offset` lie; nothing when they do not fit
    // between the object and the offset table.
    std::optional<Container> container_at(std::uint64_t offset) const {
        const std::uint8_t marker = byte_at(offset);
        std::uint64_t count = marker & 0x0F;
        std::uint64_t next = offset + 1;
        if (count == 0x0F) {
            // The count follows as an integer object of 1, 2, 4 or 8 bytes.
            if (next >= table_) return std::nullopt;
            const std::uint8_t size_marker = byte_at(next);
            if ((size_marker >> 4) != 0x1 || (size_marker & 0x0F) > 3) return std::nullopt;
            const std::uint64_t size = std::uint64_t{1} << (size_marker & 0x0F);
            if (table_ - next - 1 < size) return std::nullopt;
            count = read_big_endian(next + 1, size);
            next += 1 + size;
        }
        const std::uint64_t per_entry = (marker >> 4) == 0xD ? 2 : 1;  // keys, then values
        if (count > (table_ - next) / ref_size_ / per_entry) return std::nullopt;
        return Container{next, count * per_entry};
    }

    // Walks the containers reachable from the root without recursion: each may be reached
    // once only (a second reference is either sharing or a cycle), no deeper than the limit,
    // and every reference (a node libplist will build) is counted.
    bool check_containers_from(std::uint64_t root) {
        std::vector<bool> reached(static_cast<std::size_t>(object_count_), false);
        std::vector<std::pair<std::uint64_t, int>> pending{{root, 1}};
        std::uint64_t nodes = 1;
        while (!pending.empty()) {
            const auto [index, depth] = pending.back();
            pending.pop_back();
            const std::uint64_t offset = object_offset(index);
            if (!is_container_marker(byte_at(offset))) continue;
            if (depth > kMaxPropertyListNesting || reached[static_cast<std::size_t>(index)]) {
                return false;
            }
            reached[static_cast<std::size_t>(index)] = true;
            const auto container = container_at(offset);
            if (!container) return false;
            nodes += container->ref_count;
            if (nodes > kMaxPropertyListNodes) return false;
            for (std::uint64_t i = 0; i < container->ref_count; ++i) {
                const std::uint64_t child =
                    read_big_endian(container->first_ref + i * ref_size_, ref_size_);
                if (child >= object_count_) return false;
                if (is_container_marker(byte_at(object_offset(child)))) {
                    pending.emplace_back(child, depth + 1);
                }
            }
        }
        return true;
    }

    std::string_view bytes_;
    std::uint64_t offset_size_ = 0;
    std::uint64_t ref_size_ = 0;
    std::uint64_t object_count_ = 0;
    std::uint64_t table_ = 0;
};

// Every node libplist builds from XML starts at an opening tag of its own, and every dictionary
// or array at a "<dict" or "<array" tag; their counts bound the nodes and how deep they nest.
bool has_few_enough_tags(std::string_view text) {
    int tags = 0;
    int containers = 0;
    for (std::size_t at = text.find('<'); at != std::string_view::npos;
         at = text.find('<', at + 1)) {
        const std::string_view rest = text.substr(at + 1);
        if (rest.starts_with('/')) continue;
        if (++tags > kMaxPropertyListNodes) return false;
        if ((rest.starts_with("dict") || rest.starts_with("array")) &&
            ++containers > kMaxPropertyListContainers) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool is_binary_property_list(std::string_view bytes) {
    return bytes.starts_with(kBinaryMagic);
}

bool is_safe_to_parse(std::string_view bytes) {
    if (is_binary_property_list(bytes)) return BinaryList(bytes).check();
    return has_few_enough_tags(bytes);
}

}  // namespace tarvelle
