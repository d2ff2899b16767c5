#include "support/binary_plist_writer.hpp"

#include <stdexcept>

namespace tarvelle::fixture {

namespace {

void append_big_endian(std::string& out, std::uint64_t value, std::size_t size) {
    for (std::size_t i = size; i-- > 0;)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// A marker byte with its count, the count following as an 8-byte integer when it is large.
void append_marker(std::string& out, std::uint8_t type, std::size_t count) {
    if (count < 15) {
        out.push_back(static_cast<char>(type | count));
        return;
    }
    out.push_back(static_cast<char>(type | 0x0F));
    out.push_back(static_cast<char>(0x13));
    append_big_endian(out, count, 8);
}

}  // namespace

BinaryPlistWriter::Index BinaryPlistWriter::add_string(std::string_view ascii) {
    objects_.push_back({Object::Kind::String, std::string(ascii), {}});
    return objects_.size() - 1;
}

BinaryPlistWriter::Index BinaryPlistWriter::add_utf16_string(std::u16string_view text) {
    std::string units;
    for (const char16_t unit : text) append_big_endian(units, unit, 2);
    objects_.push_back({Object::Kind::Utf16String, std::move(units), {}});
    return objects_.size() - 1;
}

BinaryPlistWriter::Index BinaryPlistWriter::add_data(std::string_view bytes) {
    objects_.push_back({Object::Kind::Data, std::string(bytes), {}});
    return objects_.size() - 1;
}

BinaryPlistWriter::Index BinaryPlistWriter::add_integer(std::uint64_t value) {
    std::string bytes;
    append_big_endian(bytes, value, 8);
    objects_.push_back({Object::Kind::Integer, std::move(bytes), {}});
    return objects_.size() - 1;
}

BinaryPlistWriter::Index BinaryPlistWriter::add_true() {
    objects_.push_back({Object::Kind::True, {}, {}});
    return objects_.size() - 1;
}

BinaryPlistWriter::Index BinaryPlistWriter::add_array(std::vector<Index> items) {
    objects_.push_back({Object::Kind::Array, {}, std::move(items)});
    return objects_.size() - 1;
}

BinaryPlistWriter::Index BinaryPlistWriter::add_dict(std::vector<std::pair<Index, Index>> entries) {
    Object dict{Object::Kind::Dict, {}, {}};
    for (const auto& entry : entries) dict.refs.push_back(entry.first);
    for (const auto& entry : entries) dict.refs.push_back(entry.second);
    objects_.push_back(std::move(dict));
    return objects_.size() - 1;
}

void BinaryPlistWriter::set_items(Index array, std::vector<Index> items) {
    objects_.at(array).refs = std::move(items);
}

BinaryPlistWriter::Index BinaryPlistWriter::add_info_dict(std::string_view version, Index payload) {
    const Index version_key = add_string("CFBundleShortVersionString");
    const Index version_value = add_string(version);
    const Index payload_key = add_string("payload");
    return add_dict({{version_key, version_value}, {payload_key, payload}});
}

std::string BinaryPlistWriter::bytes(Index root, Layout layout) const {
    std::string out = "bplist00";
    std::vector<std::size_t> offsets;
    for (const Object& object : objects_) {
        offsets.push_back(out.size());
        switch (object.kind) {
            case Object::Kind::String:
                append_marker(out, 0x50, object.text.size());
                out += object.text;
                break;
            case Object::Kind::Utf16String:
                append_marker(out, 0x60, object.text.size() / 2);
                out += object.text;
                break;
            case Object::Kind::Data:
                append_marker(out, 0x40, object.text.size());
                out += object.text;
                break;
            case Object::Kind::Integer:
                out.push_back(static_cast<char>(0x13));
                out += object.text;
                break;
            case Object::Kind::True: out.push_back(static_cast<char>(0x09)); break;
            case Object::Kind::Array: append_marker(out, 0xA0, object.refs.size()); break;
            case Object::Kind::Dict: append_marker(out, 0xD0, object.refs.size() / 2); break;
        }
        for (const Index ref : object.refs) append_big_endian(out, ref, layout.ref_size);
    }
    const std::size_t table = out.size();
    for (const std::size_t offset : offsets) append_big_endian(out, offset, layout.offset_size);
    out.append(6, '\0');
    out.push_back(static_cast<char>(layout.offset_size));
    out.push_back(static_cast<char>(layout.ref_size));
    append_big_endian(out, objects_.size(), 8);
    append_big_endian(out, root, 8);
    append_big_endian(out, table, 8);
    return out;
}

void patch_trailer_field(std::string& list, std::size_t from_end, std::uint64_t value) {
    if (list.size() < from_end || from_end < 8) throw std::logic_error("no such trailer field");
    const std::size_t at = list.size() - from_end;
    for (std::size_t i = 0; i < 8; ++i) {
        list[at + i] = static_cast<char>((value >> (8 * (7 - i))) & 0xFF);
    }
}

}  // namespace tarvelle::fixture
