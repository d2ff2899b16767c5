#include "command/json_text.hpp"

#include <cstdio>

namespace tarvelle {

namespace {

// How many bytes the valid UTF-8 sequence at `at` takes; 0 where none starts there (a stray
// continuation byte, an overlong form, a surrogate, anything above U+10FFFF, a cut sequence).
std::size_t sequence_length(std::string_view bytes, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    char32_t point = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        point = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        point = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        point = lead & 0x07;
    } else {
        return 0;
    }
    if (at + length > bytes.size()) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
        point = (point << 6) | (byte(at + i) & 0x3F);
    }
    if (length == 3 && (point < 0x800 || (point >= 0xD800 && point <= 0xDFFF))) return 0;
    if (length == 4 && (point < 0x10000 || point > 0x10FFFF)) return 0;
    return length;
}

void append_escape(std::string& text, unsigned value) {
    char escape[8];
    std::snprintf(escape, sizeof escape, "\\u%04x", value);
    text += escape;
}

}  // namespace

std::string json_string(std::string_view bytes) {
    std::string text = "\"";
    text.reserve(bytes.size() + 2);
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t length = sequence_length(bytes, at);
        if (length == 0) {
            append_escape(text, 0xDC00 | static_cast<unsigned char>(bytes[at]));
            ++at;
            continue;
        }
        if (length > 1) {
            text.append(bytes.substr(at, length));
            at += length;
            continue;
        }
        const char c = bytes[at++];
        switch (c) {
            case '"': text += "\\\""; break;
            case '\\': text += "\\\\"; break;
            case '\n': text += "\\n"; break;
            case '\t': text += "\\t"; break;
            case '\r': text += "\\r"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
                    append_escape(text, static_cast<unsigned char>(c));
                } else {
                    text += c;
                }
        }
    }
    return text + "\"";
}

}  // namespace tarvelle
