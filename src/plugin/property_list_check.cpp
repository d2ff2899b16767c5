#include "plugin/property_list_check.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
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

bool is_within_limits(const XmlListWork& work) {
    return work.nodes <= kMaxPropertyListNodes && work.nesting <= kMaxPropertyListNesting &&
           work.moved_bytes <= kMaxPropertyListBytes && work.key_steps <= kMaxPropertyListKeySteps;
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

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The bytes a comparison of keys of `a` and `b` bytes counts as, in steps: one, and one more for
// every 64 bytes it may read.
std::uint64_t comparison_steps(std::size_t a, std::size_t b) {
    return 1 + (std::min(a, b) + 1) / 64;
}

// The keys of one dictionary, placed as libplist places them and with the steps it takes: looked
// up one by one while the dictionary holds at most 250 keys (its children, keys and values, at
// most 500), then in a table of 4096 buckets chosen by the low bits of the key's djb2 hash, each
// bucket a chain with the newest key first, where keys of different lengths are told apart
// without reading them. A key given again replaces the value it had: libplist walks the entries
// to that value to take it out, and again to put the new one in. The check walks what libplist
// walks, so its own work stays within the steps it counts.
class DictionaryKeys {
public:
    void place(std::string key, std::uint64_t& steps) {
        if (heads_.empty()) {
            std::optional<std::size_t> found;
            for (std::size_t i = 0; i < keys_.size(); ++i) {
                steps += comparison_steps(keys_[i].size(), key.size());
                if (keys_[i] == key) {
                    found = i;
                    break;
                }
            }
            if (found) {
                steps += replacement_steps(*found);
                return;
            }
            keys_.push_back(std::move(key));
            if (keys_.size() > kKeysLookedUpInTurn) {
                heads_.assign(kBuckets, 0);
                next_.assign(keys_.size(), 0);
                for (std::size_t i = 0; i < keys_.size(); ++i) {
                    walk_bucket(bucket_of(keys_[i]), keys_[i], steps);
                    link(i);
                }
            }
            return;
        }
        const std::size_t bucket = bucket_of(key);
        const auto found = walk_bucket(bucket, key, steps);
        if (found) steps += replacement_steps(*found);
        walk_bucket(bucket, key, steps);  // the table's own insertion looks again
        if (found) return;
        keys_.push_back(std::move(key));
        next_.push_back(0);
        link(keys_.size() - 1);
    }

private:
    static constexpr std::size_t kBuckets = 4096;
    static constexpr std::size_t kKeysLookedUpInTurn = 250;

    // As libplist hashes: over `char`, whose sign is the platform's, as it is for the library.
    static std::size_t bucket_of(std::string_view key) {
        unsigned int hash = 5381;
        for (const char c : key) hash = hash * 33 + static_cast<unsigned int>(static_cast<int>(c));
        return hash & (kBuckets - 1);
    }

    // The value of the key at `index` is child 2 * index + 1 of the dictionary.
    static std::uint64_t replacement_steps(std::size_t index) {
        return 2 * (2 * std::uint64_t{index} + 2);
    }

    std::optional<std::size_t> walk_bucket(std::size_t bucket, std::string_view key,
                                           std::uint64_t& steps) const {
        for (std::uint32_t entry = heads_[bucket]; entry != 0; entry = next_[entry - 1]) {
            const std::string& other = keys_[entry - 1];
            steps += other.size() == key.size() ? comparison_steps(key.size(), key.size()) : 1;
            if (other == key) return entry - 1;
        }
        return std::nullopt;
    }

    void link(std::size_t index) {
        const std::size_t bucket = bucket_of(keys_[index]);
        next_[index] = heads_[bucket];
        heads_[bucket] = static_cast<std::uint32_t>(index + 1);
    }

    std::vector<std::string> keys_;
    std::vector<std::uint32_t> heads_;  // 1 + the newest key of each bucket, once there is a table
    std::vector<std::uint32_t> next_;   // 1 + the next older key of the same bucket
};

// One piece of the text of an element, between comments, or a CDATA section.
struct TextPart {
    std::size_t begin;
    std::size_t length;
    bool is_cdata;
};

// The character reference `body` (what lies between "&#" ... ";" without the "&"), in UTF-8, as
// libplist decodes it: strtoull's reading of the number, which must end at the ";".
std::optional<std::string> decode_number(std::string_view body) {
    if (body.size() > 8) return std::nullopt;
    const bool hex = body.size() > 1 && (body[1] == 'x' || body[1] == 'X');
    if (body.size() < (hex ? 3U : 2U)) return std::nullopt;
    const std::size_t digits_at = hex ? 2 : 1;
    const std::string digits(body.substr(digits_at));
    char* end = nullptr;
    const unsigned long long value = std::strtoull(digits.c_str(), &end, hex ? 16 : 10);
    if (value == 0 || value > 0x10FFFF || end != digits.c_str() + digits.size()) {
        return std::nullopt;
    }
    const auto byte = [](unsigned long long bits) { return static_cast<char>(bits); };
    if (value >= 0x10000) {
        return std::string{byte(0xF0 + ((value >> 18) & 0x7)), byte(0x80 + ((value >> 12) & 0x3F)),
                           byte(0x80 + ((value >> 6) & 0x3F)), byte(0x80 + (value & 0x3F))};
    }
    if (value >= 0x800) {
        return std::string{byte(0xE0 + ((value >> 12) & 0xF)), byte(0x80 + ((value >> 6) & 0x3F)),
                           byte(0x80 + (value & 0x3F))};
    }
    if (value >= 0x80)
        return std::string{byte(0xC0 + ((value >> 6) & 0x1F)), byte(0x80 + (value & 0x3F))};
    return std::string{byte(value & 0x7F)};
}

// A text with its references replaced, as libplist replaces them; nothing where it gives up. It
// looks at every byte but the last, unless the text was cut at a NUL (`is_cut`), after which it
// holds NULs and the last byte of the text is looked at too.
std::optional<std::string> decode_references(std::string_view text, bool is_cut) {
    std::string out;
    const std::size_t looked_at = is_cut || text.empty() ? text.size() : text.size() - 1;
    std::size_t at = 0;
    while (at < looked_at) {
        if (text[at] != '&') {
            out += text[at++];
            continue;
        }
        const std::size_t end = text.find(';', at);
        if (end == std::string_view::npos || end == at + 1) return std::nullopt;
        const std::string_view body = text.substr(at + 1, end - at - 1);
        if (body.starts_with("amp")) {
            out += '&';
        } else if (body.starts_with("apos")) {
            out += '\'';
        } else if (body.starts_with("quot")) {
            out += '"';
        } else if (body.starts_with("lt")) {
            out += '<';
        } else if (body.starts_with("gt")) {
            out += '>';
        } else if (body.starts_with('#')) {
            const auto character = decode_number(body);
            if (!character) return std::nullopt;
            out += *character;
        } else {
            return std::nullopt;
        }
        at = end + 1;
    }
    if (at < text.size()) out.append(text.substr(at));
    return out;
}

// The kinds of element libplist 2.2 knows, by the name of their tag.
enum class Element : std::uint8_t {
    Dictionary,
    Array,
    Integer,
    Real,
    True,
    False,
    String,
    Key,
    Data,
    Date,
    Closing,
    Unknown
};

Element element_named(std::string_view name) {
    if (name == "dict") return Element::Dictionary;
    if (name == "array") return Element::Array;
    if (name == "integer") return Element::Integer;
    if (name == "real") return Element::Real;
    if (name == "true") return Element::True;
    if (name == "false") return Element::False;
    if (name == "string") return Element::String;
    if (name == "key") return Element::Key;
    if (name == "data") return Element::Data;
    if (name == "date") return Element::Date;
    if (name.starts_with('/')) return Element::Closing;
    return Element::Unknown;
}

// An XML list read as libplist 2.2's reader reads it (src/xplist.c, node_from_xml), one step
// after another, so that every byte it takes for markup the check takes for markup too and every
// byte it takes for text the check takes for text. Where libplist gives up, the check gives up:
// such a list gives no version either way, and a check that followed it no further cannot vouch
// for the rest. Where libplist stops reading a well-formed list (its root closed, a root that is
// no container, a second `<plist>`), the check stops too, with all it read counted.
class XmlList {
public:
    explicit XmlList(std::string_view text) : text_(text) {}

    XmlListWork read() {
        work_.well_formed = read_elements();
        return work_;
    }

private:
    enum class Open : std::uint8_t { List, Dictionary, Array };

    struct Container {
        bool is_dictionary;
        DictionaryKeys keys;
    };

    // What one pass of the reader's loop decided.
    enum class Next : std::uint8_t { Continue, Stop, GiveUp };

    static constexpr auto npos = std::string_view::npos;

    bool within_limits() const { return is_within_limits(work_); }

    std::size_t skip_blanks(std::size_t at) const {
        while (at < text_.size() && is_blank(text_[at])) ++at;
        return at;
    }

    // The first of `stops` from `at`, passing over text in double quotes when `skip_quotes`; the
    // end of the text when there is none, or when a quote is never closed.
    std::size_t find_stop(std::size_t at, std::string_view stops, bool skip_quotes) const {
        std::array<bool, 256> is_stop{};
        for (const char c : stops) is_stop[static_cast<unsigned char>(c)] = true;
        while (at < text_.size()) {
            const char c = text_[at];
            if (skip_quotes && c == '"') {
                const std::size_t closing = text_.find('"', at + 1);
                if (closing == npos) return text_.size();
                at = closing + 1;
                continue;
            }
            if (is_stop[static_cast<unsigned char>(c)]) return at;
            ++at;
        }
        return text_.size();
    }

    // Where `marker` starts, from `at`, passing over text in double quotes when `skip_quotes`:
    // the quotes are looked for only where the marker does not start.
    std::optional<std::size_t> find_marker(std::size_t at, std::string_view marker,
                                           bool skip_quotes) const {
        if (!skip_quotes) {
            const std::size_t found = text_.find(marker, at);
            if (found == npos) return std::nullopt;
            return found;
        }
        const std::size_t n = text_.size();
        while (at + marker.size() < n) {
            if (text_[at] == marker.front() && text_.substr(at, marker.size()) == marker) return at;
            if (text_[at] == '"') {
                at = text_.find('"', at + 1);
                if (at == npos) return std::nullopt;
            }
            ++at;
        }
        if (at + marker.size() == n && text_.substr(at) == marker) return at;
        return std::nullopt;
    }

    // The text of an element up to its closing tag, in parts split by comments and CDATA
    // sections; false where libplist gives up. `name` is the tag's name as libplist holds it,
    // `raw_length` the length of the name as written, which the closing tag is compared over.
    bool read_text(std::string_view name, std::size_t raw_length, bool skip_leading_blanks,
                   bool keeps_parts) {
        const std::size_t n = text_.size();
        parts_.clear();
        if (skip_leading_blanks) at_ = skip_blanks(at_);
        std::size_t begin = 0;
        std::size_t end = 0;
        while (true) {
            begin = at_;
            at_ = text_.find('<', at_);
            if (at_ == npos) return false;
            end = at_++;
            if (at_ >= n) return false;
            if (text_[at_] == '/') break;
            if (text_[at_] != '!') return false;
            ++at_;
            if (at_ + 1 >= n) return false;
            // Records past the bound on nodes need not be found: the list is refused.
            if (keeps_parts && parts_.size() > kMaxPropertyListNodes) {
                work_.nodes += parts_.size();
                return true;
            }
            if (text_[at_] == '-' && text_[at_ + 1] == '-') {
                parts_.push_back({begin, end - begin, false});
                const auto comment_end = find_marker(at_ + 2, "-->", false);
                if (!comment_end) return false;
                at_ = *comment_end + 3;
            } else if (text_[at_] == '[') {
                ++at_;
                if (at_ + 8 >= n || text_.substr(at_, 6) != "CDATA[") return false;
                if (end > begin) parts_.push_back({begin, end - begin, false});
                at_ += 6;
                const auto section_end = find_marker(at_, "]]>", false);
                if (!section_end) return false;
                parts_.push_back({at_, *section_end - at_, true});
                at_ = *section_end + 3;
            } else {
                return false;
            }
        }
        ++at_;
        // libplist compares the closing tag with the name it holds over the length written,
        // as strncmp does: equal up to a NUL in both.
        if (at_ + raw_length >= n) return false;
        for (std::size_t i = 0; i < raw_length; ++i) {
            const char expected = i < name.size() ? name[i] : '\0';
            if (text_[at_ + i] != expected) return false;
            if (expected == '\0') break;
        }
        at_ = skip_blanks(at_ + raw_length);
        if (at_ >= n || text_[at_] != '>') return false;
        ++at_;
        if (end > begin) parts_.push_back({begin, end - begin, false});
        // The first part lies in the reader's frame; each further one is a record of its own.
        if (keeps_parts && parts_.size() > 1) work_.nodes += parts_.size() - 1;
        return true;
    }

    // Each reference in the text of a string or key moves the rest of its part one place on:
    // counted as the bytes from the reference to the end of its part, at most what it moves.
    void count_moved_bytes() {
        for (const TextPart& part : parts_) {
            if (part.is_cdata) continue;
            const std::string_view text = text_.substr(part.begin, part.length);
            for (std::size_t at = text.find('&'); at != npos; at = text.find('&', at + 1)) {
                work_.moved_bytes += text.size() - at;
                if (work_.moved_bytes > kMaxPropertyListBytes) return;
            }
        }
    }

    // The key a text makes, as libplist makes it: its parts joined with their references
    // replaced, up to the first NUL. Nothing where libplist gives up.
    std::optional<std::string> key_from_text() const {
        std::string key;
        bool ended = false;
        for (const TextPart& part : parts_) {
            const std::string_view raw = text_.substr(part.begin, part.length);
            const std::size_t nul = raw.find('\0');
            const std::string_view kept = raw.substr(0, nul);
            std::optional<std::string> piece(kept);
            if (!part.is_cdata && kept.find('&') != npos) {
                piece = decode_references(kept, nul != npos);
            }
            if (!piece) return std::nullopt;
            if (!ended) key += *piece;
            ended = ended || nul != npos;
        }
        return key;
    }

    bool read_elements() {
        const std::size_t n = text_.size();
        while (at_ < n) {
            at_ = skip_blanks(at_);
            if (at_ >= n) break;
            const Next next = read_markup();
            if (next == Next::GiveUp) return false;
            if (!within_limits()) return true;
            if (next == Next::Stop) return true;
        }
        return open_.empty();
    }

    // One pass of the reader's loop, from a "<".
    Next read_markup() {
        const std::size_t n = text_.size();
        if (text_[at_] != '<') return Next::GiveUp;
        ++at_;
        if (at_ >= n) return Next::GiveUp;
        if (text_[at_] == '?') {
            const auto end = find_marker(at_, "?>", true);
            if (!end) return Next::GiveUp;
            at_ = *end + 2;
            return Next::Continue;
        }
        if (text_[at_] == '!') return read_declaration();
        return read_element();
    }

    // A comment or the document type.
    Next read_declaration() {
        const std::size_t n = text_.size();
        if (n - at_ > 3 && text_.substr(at_, 3) == "!--") {
            const auto end = find_marker(at_ + 3, "-->", false);
            if (!end) return Next::GiveUp;
            at_ = *end + 3;
            return Next::Continue;
        }
        if (!(n - at_ > 8 && text_.substr(at_, 8) == "!DOCTYPE")) return Next::GiveUp;
        at_ += 8;
        bool has_subset = false;
        while (at_ < n) {
            at_ = find_stop(at_, " \t\r\n[>", true);
            if (at_ >= n) return Next::GiveUp;
            if (text_[at_] == '[') {
                has_subset = true;
                break;
            }
            if (text_[at_] == '>') {
                ++at_;
                break;
            }
            at_ = skip_blanks(at_);
        }
        if (has_subset) {
            const auto end = find_marker(at_, "]>", true);
            if (!end) return Next::GiveUp;
            at_ = *end + 2;
        }
        return Next::Continue;
    }

    Next read_element() {
        const std::size_t n = text_.size();
        const std::size_t name_begin = at_;
        at_ = find_stop(at_, " \r\n\t<>", false);
        if (at_ >= n) return Next::GiveUp;
        const std::size_t raw_length = at_ - name_begin;
        if (text_[at_] != '>') at_ = find_stop(at_, "<>", true);
        if (at_ >= n || text_[at_] != '>') return Next::GiveUp;
        // libplist copies the name with strncpy, which stops at a NUL, and ends an empty
        // element's name at its "/".
        std::string_view name = text_.substr(name_begin, raw_length);
        name = name.substr(0, name.find('\0'));
        const bool is_empty = text_[at_ - 1] == '/';
        if (is_empty) name = name.substr(0, std::min(name.size(), at_ - name_begin - 1));
        ++at_;

        if (name == "plist") {
            has_content_ = false;
            if (open_.empty() && has_root_) return Next::Stop;
            if (is_empty) return Next::GiveUp;
            open_.push_back(Open::List);
            ++work_.nodes;
            return Next::Continue;
        }
        if (name == "/plist") {
            if (!has_content_ || open_.empty() || open_.back() != Open::List) return Next::GiveUp;
            open_.pop_back();
            return Next::Continue;
        }
        has_content_ = true;
        const Element element = element_named(name);
        if (element == Element::Unknown) return Next::GiveUp;
        if (element == Element::Closing) return close(name.substr(1));

        if (!is_empty && element != Element::Dictionary && element != Element::Array) {
            const bool is_text = element == Element::String || element == Element::Key;
            const bool keeps_parts = element != Element::True && element != Element::False;
            if (!read_text(name, raw_length, !is_text, keeps_parts)) return Next::GiveUp;
            if (is_text) count_moved_bytes();
            if (!within_limits()) return Next::Continue;
            if (element == Element::Key && !key_ && !containers_.empty() &&
                containers_.back().is_dictionary) {
                key_ = key_from_text();
                return key_ ? Next::Continue : Next::GiveUp;
            }
        }
        return add(element == Element::Dictionary || element == Element::Array
                       ? std::optional<bool>(element == Element::Dictionary)
                       : std::nullopt,
                   is_empty);
    }

    // A value read; `dictionary` tells a container's kind.
    Next add(std::optional<bool> dictionary, bool is_empty) {
        const bool is_container = dictionary.has_value();
        // A container lies one level below those open, empty or not.
        const std::size_t depth = containers_.size() + 1;
        if (is_container && depth > static_cast<std::size_t>(work_.nesting)) {
            work_.nesting =
                static_cast<int>(std::min<std::size_t>(depth, kMaxPropertyListNesting + 1));
        }
        ++work_.nodes;
        if (!has_root_) {
            has_root_ = true;
            if (!is_container) return Next::Stop;
            // libplist puts what follows in the root even when it is written empty.
            containers_.push_back({*dictionary, {}});
            if (!is_empty) open_.push_back(*dictionary ? Open::Dictionary : Open::Array);
        } else {
            Container& parent = containers_.back();
            if (parent.is_dictionary) {
                if (!key_) return Next::GiveUp;
                ++work_.nodes;
                parent.keys.place(std::move(*key_), work_.key_steps);
            }
            if (is_container && !is_empty) {
                open_.push_back(*dictionary ? Open::Dictionary : Open::Array);
                containers_.push_back({*dictionary, {}});
            }
        }
        key_.reset();
        return Next::Continue;
    }

    Next close(std::string_view name) {
        if (open_.empty()) return Next::GiveUp;
        const Open expected = name == "dict" ? Open::Dictionary : Open::Array;
        if ((name != "dict" && name != "array") || open_.back() != expected) return Next::GiveUp;
        open_.pop_back();
        containers_.pop_back();
        key_.reset();
        // libplist stops reading once the root is closed.
        return containers_.empty() ? Next::Stop : Next::Continue;
    }

    std::string_view text_;
    std::size_t at_ = 0;
    XmlListWork work_;
    std::vector<Open> open_;             // the elements open, as libplist checks closing tags
    std::vector<Container> containers_;  // the root and the containers open below it
    std::vector<TextPart> parts_;
    std::optional<std::string> key_;  // the key the next value of a dictionary goes under
    bool has_root_ = false;
    bool has_content_ = false;
};

}  // namespace

XmlListWork xml_list_work(std::string_view text) {
    return XmlList(text).read();
}

bool is_binary_property_list(std::string_view bytes) {
    return bytes.starts_with(kBinaryMagic);
}

bool is_safe_to_parse(std::string_view bytes) {
    if (is_binary_property_list(bytes)) return BinaryList(bytes).check();
    const XmlListWork work = xml_list_work(bytes);
    return work.well_formed && is_within_limits(work);
}

}  // namespace tarvelle
