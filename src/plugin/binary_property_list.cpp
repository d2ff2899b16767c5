// The version from a binary property list ("bplist00"), read where it lies: the trailer, the
// offset table, the root dictionary's keys, and the one value found. No object is built and no
// reference followed beyond those, so the work is bounded by the root's key count. Offsets and
// counts stay integers into the bytes, each checked before it is used; no pointer is formed
// from them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "plugin/property_list.hpp"

namespace tarvelle {

namespace {

constexpr std::string_view kBinaryMagic = "bplist00";
constexpr std::string_view kVersionKey = "CFBundleShortVersionString";
constexpr std::uint64_t kTrailerSize = 32;

constexpr int kString = 0x5;
constexpr int kUtf16String = 0x6;
constexpr int kDictionary = 0xD;

// An object's marker: its type, its count (entries, bytes or UTF-16 units) and where what
// follows the count starts.
struct Header {
    int type;
    std::uint64_t count;
    std::uint64_t body;
};

class BinaryList {
public:
    explicit BinaryList(std::string_view bytes) : bytes_(bytes) {}

    std::optional<StoredString> stored_version() {
        if (!read_trailer()) return std::nullopt;
        const auto root = header_of(root_);
        if (!root || root->type != kDictionary) return std::nullopt;
        // A dictionary holds its key references, then its value references.
        if (root->count > (table_ - root->body) / ref_size_ / 2) return std::nullopt;
        std::optional<std::uint64_t> found;
        for (std::uint64_t i = 0; i < root->count; ++i) {
            const auto key = header_of(reference(root->body + i * ref_size_));
            if (!key) return std::nullopt;
            // Keys are strings; the first that names the version is the one read.
            if (key->type != kString && key->type != kUtf16String) return std::nullopt;
            if (!found && is_version_key(*key)) found = i;
        }
        if (!found) return std::nullopt;
        const auto value = header_of(reference(root->body + (root->count + *found) * ref_size_));
        if (!value || (value->type != kString && value->type != kUtf16String)) {
            return std::nullopt;
        }
        const auto bytes = string_bytes(*value);
        if (!bytes) return std::nullopt;
        return StoredString{value->type == kUtf16String, *bytes};
    }

private:
    std::uint8_t byte_at(std::uint64_t offset) const {
        return static_cast<std::uint8_t>(bytes_[static_cast<std::size_t>(offset)]);
    }

    std::uint64_t read_big_endian(std::uint64_t offset, std::uint64_t size) const {
        std::uint64_t value = 0;
        for (std::uint64_t i = 0; i < size; ++i) value = (value << 8) | byte_at(offset + i);
        return value;
    }

    // The trailer's fields, and the offset table checked to lie between the header and the
    // trailer. Offsets and references are of 1 to 8 bytes: Apple's writer stores 1, 2, 4 or 8,
    // libplist's 3 as well.
    bool read_trailer() {
        if (bytes_.size() < kBinaryMagic.size() + kTrailerSize) return false;
        const std::uint64_t trailer = bytes_.size() - kTrailerSize;
        offset_size_ = byte_at(trailer + 6);
        ref_size_ = byte_at(trailer + 7);
        object_count_ = read_big_endian(trailer + 8, 8);
        root_ = read_big_endian(trailer + 16, 8);
        table_ = read_big_endian(trailer + 24, 8);
        if (offset_size_ == 0 || offset_size_ > 8 || ref_size_ == 0 || ref_size_ > 8) return false;
        if (object_count_ == 0 || root_ >= object_count_) return false;
        if (table_ < kBinaryMagic.size() || table_ >= trailer) return false;
        return object_count_ <= (trailer - table_) / offset_size_;
    }

    // The object a reference names; every reference read is below the offset table, since
    // the count of references was checked against the room there.
    std::uint64_t reference(std::uint64_t at) const { return read_big_endian(at, ref_size_); }

    // The header of object `index`, when the index names an object, the object starts between
    // the magic and the offset table, and a count that follows its marker fits there too.
    std::optional<Header> header_of(std::uint64_t index) const {
        if (index >= object_count_) return std::nullopt;
        const std::uint64_t offset = read_big_endian(table_ + index * offset_size_, offset_size_);
        if (offset < kBinaryMagic.size() || offset >= table_) return std::nullopt;
        const std::uint8_t marker = byte_at(offset);
        Header header{marker >> 4, marker & 0x0FU, offset + 1};
        if (header.count == 0x0F) {
            // The count follows as an integer object of 1, 2, 4 or 8 bytes.
            if (header.body >= table_) return std::nullopt;
            const std::uint8_t size_marker = byte_at(header.body);
            if ((size_marker >> 4) != 0x1 || (size_marker & 0x0F) > 3) return std::nullopt;
            const std::uint64_t size = std::uint64_t{1} << (size_marker & 0x0F);
            if (table_ - header.body - 1 < size) return std::nullopt;
            header.count = read_big_endian(header.body + 1, size);
            header.body += 1 + size;
        }
        return header;
    }

    // The string's bytes (one a character) or its big-endian UTF-16 units (two a unit), when
    // they lie before the offset table.
    std::optional<std::string_view> string_bytes(const Header& header) const {
        const std::uint64_t unit = header.type == kUtf16String ? 2 : 1;
        if (header.count > (table_ - header.body) / unit) return std::nullopt;
        return bytes_.substr(static_cast<std::size_t>(header.body),
                             static_cast<std::size_t>(header.count * unit));
    }

    bool is_version_key(const Header& key) const {
        if (key.count != kVersionKey.size()) return false;
        const auto bytes = string_bytes(key);
        if (!bytes) return false;
        if (key.type == kString) return *bytes == kVersionKey;
        for (std::size_t i = 0; i < kVersionKey.size(); ++i) {
            if ((*bytes)[2 * i] != '\0' || (*bytes)[2 * i + 1] != kVersionKey[i]) return false;
        }
        return true;
    }

    std::string_view bytes_;
    std::uint64_t offset_size_ = 0;
    std::uint64_t ref_size_ = 0;
    std::uint64_t object_count_ = 0;
    std::uint64_t root_ = 0;
    std::uint64_t table_ = 0;
};

void append_utf8(std::string& text, std::uint32_t point) {
    const auto byte = [](std::uint32_t value) { return static_cast<char>(value); };
    if (point < 0x80) {
        text += byte(point);
    } else if (point < 0x800) {
        text += byte(0xC0 | point >> 6);
        text += byte(0x80 | (point & 0x3F));
    } else if (point < 0x10000) {
        text += byte(0xE0 | point >> 12);
        text += byte(0x80 | ((point >> 6) & 0x3F));
        text += byte(0x80 | (point & 0x3F));
    } else {
        text += byte(0xF0 | point >> 18);
        text += byte(0x80 | ((point >> 12) & 0x3F));
        text += byte(0x80 | ((point >> 6) & 0x3F));
        text += byte(0x80 | (point & 0x3F));
    }
}

// Big-endian UTF-16 as UTF-8; nothing for a surrogate without its partner, which is no text.
std::optional<std::string> utf8_from_utf16(std::string_view big_endian) {
    std::string text;
    const auto unit_at = [&](std::size_t i) {
        return static_cast<std::uint32_t>(static_cast<std::uint8_t>(big_endian[2 * i]) << 8 |
                                          static_cast<std::uint8_t>(big_endian[2 * i + 1]));
    };
    const std::size_t units = big_endian.size() / 2;
    for (std::size_t i = 0; i < units; ++i) {
        std::uint32_t point = unit_at(i);
        if (point >= 0xDC00 && point <= 0xDFFF) return std::nullopt;
        if (point >= 0xD800 && point <= 0xDBFF) {
            if (i + 1 == units) return std::nullopt;
            const std::uint32_t low = unit_at(++i);
            if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
            point = 0x10000 + ((point - 0xD800) << 10) + (low - 0xDC00);
        }
        append_utf8(text, point);
    }
    return text;
}

}  // namespace

bool is_binary_property_list(std::string_view bytes) {
    return bytes.starts_with(kBinaryMagic);
}

std::optional<StoredString> stored_binary_version(std::string_view bytes) {
    return BinaryList(bytes).stored_version();
}

// A one-byte string as its bytes are, a UTF-16 one as UTF-8.
std::optional<std::string> version_from_binary_list(std::string_view bytes) {
    const auto stored = stored_binary_version(bytes);
    if (!stored) return std::nullopt;
    if (!stored->utf16) return std::string(stored->bytes);
    return utf8_from_utf16(stored->bytes);
}

}  // namespace tarvelle
