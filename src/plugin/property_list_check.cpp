#include "plugin/property_list_check.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace tarvelle {

namespace {

constexpr std::string_view kBinaryMagic = "bplist00";
constexpr std::uint64_t kTrailerSize = 32;

// What libplist builds for one object and everything below it.
struct Cost {
    std::uint64_t nodes = 0;
    std::uint64_t bytes = 0;  // copied into the nodes
    int nesting = 0;          // containers on the deepest path down
};

bool is_within_limits(const Cost& cost) {
    return cost.nodes <= kMaxPropertyListNodes && cost.bytes <= kMaxPropertyListBytes &&
           cost.nesting <= kMaxPropertyListNesting;
}

// A child's cost counted into its parent's.
void add_child(Cost& parent, const Cost& child) {
    parent.nodes += child.nodes;
    parent.bytes += child.bytes;
    parent.nesting = std::max(parent.nesting, child.nesting + 1);
}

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
        // Every object a writer stores is reachable, and each reachable one is at least one
        // node; more objects than nodes allowed is never a real list. This also bounds the
        // memory of the check itself.
        if (object_count_ > kMaxPropertyListNodes) return false;
        if (table_ < kBinaryMagic.size() || table_ >= trailer) return false;
        if (object_count_ > (trailer - table_) / offset_size_) return false;
        for (std::uint64_t index = 0; index < object_count_; ++index) {
            const std::uint64_t offset = object_offset(index);
            if (offset < kBinaryMagic.size() || offset >= table_) return false;
        }
        return root_is_within_limits(root);
    }

private:
    // An object's marker: its type, its count (elements, bytes or UTF-16 units) and where what
    // follows the marker starts.
    struct Header {
        int type;
        std::uint64_t count;
        std::uint64_t body;
    };

    static constexpr int kData = 0x4;
    static constexpr int kString = 0x5;
    static constexpr int kUtf16String = 0x6;
    static constexpr int kArray = 0xA;
    static constexpr int kSet = 0xC;
    static constexpr int kDictionary = 0xD;

    static bool is_container(int type) {
        return type == kArray || type == kSet || type == kDictionary;
    }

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

    std::uint64_t reference(std::uint64_t at) const { return read_big_endian(at, ref_size_); }

    // Nothing when a count that follows the marker does not fit before the offset table.
    std::optional<Header> header_at(std::uint64_t offset) const {
        const std::uint8_t marker = byte_at(offset);
        Header header{marker >> 4, marker & 0x0FU, offset + 1};
        const bool has_count = header.type == kData || header.type == kString ||
                               header.type == kUtf16String || is_container(header.type);
        if (has_count && header.count == 0x0F) {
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

    // One node, and the bytes libplist copies into it: a string and its terminator, a data
    // object's bytes, and for UTF-16 the four bytes per unit (and one unit more) that it
    // allocates to convert. Nothing when the contents run into the offset table, which libplist
    // refuses too.
    std::optional<Cost> leaf_cost(const Header& header) const {
        const std::uint64_t room = table_ - header.body;
        Cost cost{.nodes = 1};
        switch (header.type) {
            case kData:
                if (header.count > room) return std::nullopt;
                cost.bytes = header.count;
                break;
            case kString:
                if (header.count > room) return std::nullopt;
                cost.bytes = header.count + 1;
                break;
            case kUtf16String:
                if (header.count > room / 2) return std::nullopt;
                cost.bytes = 4 * (header.count + 1);
                break;
            default: break;
        }
        return cost;
    }

    // A container being costed: where its references lie, how many have been counted so far,
    // and the sum of their costs.
    struct Open {
        std::uint64_t index;
        std::uint64_t first_ref;
        std::uint64_t ref_count;
        std::uint64_t counted = 0;
        Cost cost{.nodes = 1, .nesting = 1};
    };

    enum class Visit : std::uint8_t { New, Open, Done };

    // The cost of the root, computed once per object, children before parents, without
    // recursion: an object reached again is counted again from its stored cost, not walked
    // again, so sharing costs its full price but no extra time. An object reached while it is
    // still open contains itself.
    bool root_is_within_limits(std::uint64_t root) {
        std::vector<Cost> costs(static_cast<std::size_t>(object_count_));
        std::vector<Visit> visits(static_cast<std::size_t>(object_count_), Visit::New);
        std::vector<Open> path;
        Cost root_cost;

        // Costs a leaf at once; opens a container. False when the object is malformed.
        const auto enter = [&](std::uint64_t index) {
            const auto header = header_at(object_offset(index));
            if (!header) return false;
            if (is_container(header->type)) {
                // A dictionary holds its keys, then its values.
                const std::uint64_t per_entry = header->type == kDictionary ? 2 : 1;
                const std::uint64_t room = table_ - header->body;
                if (header->count > room / ref_size_ / per_entry) return false;
                // The containers already open lie above this one.
                if (path.size() >= static_cast<std::size_t>(kMaxPropertyListNesting)) return false;
                visits[static_cast<std::size_t>(index)] = Visit::Open;
                path.push_back({index, header->body, header->count * per_entry});
                return true;
            }
            const auto cost = leaf_cost(*header);
            if (!cost || !is_within_limits(*cost)) return false;
            visits[static_cast<std::size_t>(index)] = Visit::Done;
            costs[static_cast<std::size_t>(index)] = *cost;
            return true;
        };
        // Counts a finished object into the container that holds it, or as the root's cost.
        const auto count_in_parent = [&](const Cost& cost) {
            if (path.empty()) {
                root_cost = cost;
                return true;
            }
            add_child(path.back().cost, cost);
            return is_within_limits(path.back().cost);
        };

        if (!enter(root)) return false;
        if (path.empty()) return count_in_parent(costs[static_cast<std::size_t>(root)]);
        while (!path.empty()) {
            Open& open = path.back();
            if (open.counted == open.ref_count) {
                const Open done = open;
                path.pop_back();
                visits[static_cast<std::size_t>(done.index)] = Visit::Done;
                costs[static_cast<std::size_t>(done.index)] = done.cost;
                if (!count_in_parent(done.cost)) return false;
                continue;
            }
            const std::uint64_t child = reference(open.first_ref + open.counted * ref_size_);
            ++open.counted;
            if (child >= object_count_) return false;
            const auto at = static_cast<std::size_t>(child);
            if (visits[at] == Visit::Open) return false;
            if (visits[at] == Visit::New) {
                if (!enter(child)) return false;
                if (visits[at] == Visit::Open) continue;
            }
            if (!count_in_parent(costs[at])) return false;
        }
        return is_within_limits(root_cost);
    }

    std::string_view bytes_;
    std::uint64_t offset_size_ = 0;
    std::uint64_t ref_size_ = 0;
    std::uint64_t object_count_ = 0;
    std::uint64_t table_ = 0;
};

// Where scanning goes on after a construct that ends with the first `end` from `from`; nothing
// when it never ends, where libplist stops with an error.
std::optional<std::size_t> skip_past(std::string_view text, std::size_t from,
                                     std::string_view end) {
    const std::size_t found = text.find(end, from);
    if (found == std::string_view::npos) return std::nullopt;
    return found + end.size();
}

// The first of `a` and `b` in `text` from `from`, for the short runs inside a tag. A plain loop:
// find_first_of looks every byte up in its set with a call of its own.
std::size_t find_either(std::string_view text, std::size_t from, char a, char b) {
    for (std::size_t at = from; at < text.size(); ++at) {
        if (text[at] == a || text[at] == b) return at;
    }
    return std::string_view::npos;
}

// The next "<" or "&" of a text, from where scanning has got to. Each is found with memchr, which
// reads many bytes at a step, and kept until scanning passes it: a list holds many "<" and few
// "&", so the text is read about once for each. A "<" is looked for only up to the next "&", so
// that a long run of references is refused before anything beyond it is read.
class MarkupFinder {
public:
    explicit MarkupFinder(std::string_view text) : text_(text) {}

    std::size_t next(std::size_t from) {
        if (!reference_known_ || reference_ < from) {
            reference_ = find(from, text_.size(), '&');
            reference_known_ = true;
        }
        if (!tag_known_ || tag_ < from) {
            tag_ = find(from, std::min(reference_, text_.size()), '<');
            // Past the next reference the text is still unread.
            tag_known_ = tag_ != std::string_view::npos || reference_ == std::string_view::npos;
        }
        return std::min(tag_, reference_);
    }

private:
    std::size_t find(std::size_t from, std::size_t end, char c) const {
        if (from >= end) return std::string_view::npos;
        const void* found = std::memchr(text_.data() + from, c, end - from);
        if (found == nullptr) return std::string_view::npos;
        return static_cast<std::size_t>(static_cast<const char*>(found) - text_.data());
    }

    std::string_view text_;
    std::size_t tag_ = std::string_view::npos;
    std::size_t reference_ = std::string_view::npos;
    bool tag_known_ = false;
    bool reference_known_ = false;
};

// Where the name of a tag that starts at `from` ends: at the first blank, "<" or ">".
std::size_t find_name_end(std::string_view text, std::size_t from) {
    for (std::size_t at = from; at < text.size(); ++at) {
        const char c = text[at];
        if (c == ' ' || c == '\r' || c == '\n' || c == '\t' || c == '<' || c == '>') return at;
    }
    return std::string_view::npos;
}

// A dictionary or array that is open at some point of an XML list, and the keys it holds so far.
struct OpenContainer {
    bool is_dictionary;
    std::uint64_t keys = 0;
};

// Every node libplist builds from XML starts at an opening tag of its own, every dictionary or
// array at a "<dict" or "<array" tag; their counts bound the nodes and how deep they nest. Each
// "<key" in a dictionary is looked up among the keys it already holds, so each adds as many pairs
// as the dictionary holds keys. The tags are told apart as libplist tells them: a tag's name runs
// to the first blank, "<" or ">", a "/" before its ">" closes it at once, and comments, CDATA
// sections, the document type and processing instructions are skipped whole, so that no text
// inside them opens or closes a dictionary. Where libplist would stop with an error, what follows
// costs it nothing.
// Each "&" starts a reference that libplist replaces by moving the rest of its text, up to the
// next "<", one place on; the bytes it may move are counted in the same pass, each reference
// weighing the distance from it to the next "<".
bool is_cheap_to_parse_as_text(std::string_view text) {
    constexpr auto npos = std::string_view::npos;
    int tags = 0;
    int containers = 0;
    std::uint64_t key_pairs = 0;
    std::vector<OpenContainer> open;
    std::uint64_t moved = 0;
    std::uint64_t references = 0;           // since the last "<"
    std::uint64_t reference_positions = 0;  // their sum
    const auto end_text_at = [&](std::uint64_t end) {
        moved += references * end - reference_positions;
        references = 0;
        reference_positions = 0;
        return moved <= kMaxPropertyListBytes;
    };
    MarkupFinder markup(text);
    std::size_t at = markup.next(0);
    while (at != npos) {
        if (text[at] == '&') {
            ++references;
            reference_positions += at;
            // The references seen so far move at least the text up to here; refusing now spares
            // scanning the rest of a long text.
            if (moved + (references * at - reference_positions) > kMaxPropertyListBytes) {
                return false;
            }
            at = markup.next(at + 1);
            continue;
        }
        if (!end_text_at(at)) return false;
        const std::string_view rest = text.substr(at + 1);
        if (!rest.starts_with('/') && ++tags > kMaxPropertyListNodes) return false;
        std::optional<std::size_t> next;
        const char first = rest.empty() ? '\0' : rest.front();
        if (first == '!' && rest.starts_with("!--")) {
            next = skip_past(text, at + 4, "-->");
        } else if (first == '!' && rest.starts_with("![CDATA[")) {
            next = skip_past(text, at + 9, "]]>");
        } else if (first == '?') {
            next = skip_past(text, at + 1, "?>");
        } else if (first == '!' && rest.starts_with("!DOCTYPE")) {
            // An internal subset in brackets ends at "]>".
            const std::size_t end = find_either(text, at + 9, '[', '>');
            if (end != npos) next = text[end] == '>' ? end + 1 : skip_past(text, end, "]>");
        } else {
            const std::size_t name_end = find_name_end(text, at + 1);
            if (name_end == npos) return true;
            const std::size_t close = find_either(text, name_end, '<', '>');
            if (close == npos || text[close] != '>') return true;
            std::string_view name = text.substr(at + 1, name_end - at - 1);
            const bool is_empty = text[close - 1] == '/';
            if (is_empty && name.ends_with('/')) name.remove_suffix(1);
            if (name == "/dict" || name == "/array") {
                // A closing tag that does not match stops libplist.
                if (open.empty() || open.back().is_dictionary != (name == "/dict")) return true;
                open.pop_back();
            } else if (name == "dict" || name == "array") {
                if (++containers > kMaxPropertyListContainers) return false;
                if (!is_empty) open.push_back({.is_dictionary = name == "dict"});
            } else if (name == "key" && !open.empty() && open.back().is_dictionary) {
                key_pairs += open.back().keys++;
                if (key_pairs > kMaxPropertyListKeyPairs) return false;
            }
            next = close + 1;
        }
        if (!next) return true;
        at = markup.next(*next);
    }
    return end_text_at(text.size());
}

}  // namespace

bool is_binary_property_list(std::string_view bytes) {
    return bytes.starts_with(kBinaryMagic);
}

bool is_safe_to_parse(std::string_view bytes) {
    if (is_binary_property_list(bytes)) return BinaryList(bytes).check();
    return is_cheap_to_parse_as_text(bytes);
}

}  // namespace tarvelle
