#include "command/json_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tarvelle {
namespace {

TEST(JsonText, EveryByteStringBecomesOneJsonString) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string json;
    };
    const Case cases[] = {
        {"plain", "/Library/Audio/Plug-Ins/VST3/kurlo.vst3",
         R"("/Library/Audio/Plug-Ins/VST3/kurlo.vst3")"},
        {"empty", "", R"("")"},
        {"quote and backslash", "a\"b\\c", R"("a\"b\\c")"},
        {"line breaks and tab", "a\nb\r\tc", R"("a\nb\r\tc")"},
        {"other control bytes", std::string("\x01\x1f\x7f", 3), R"("\u0001\u001f\u007f")"},
        {"NUL", std::string("a\0b", 3), R"("a\u0000b")"},
        {"UTF-8 stands as it is", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB9",
         "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB9\""},
        {"a Latin-1 byte", "caf\xE9.vst3", R"("caf\udce9.vst3")"},
        {"a stray continuation byte", "a\x80z", R"("a\udc80z")"},
        {"an overlong slash", "\xC0\xAF", R"("\udcc0\udcaf")"},
        {"an encoded surrogate", "\xED\xA0\x80", R"("\udced\udca0\udc80")"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", R"("\udcf4\udc90\udc80\udc80")"},
        {"a sequence cut at the end", "ab\xE2\x82", R"("ab\udce2\udc82")"},
        {"a sequence cut by ASCII", "\xE2\x82z", R"("\udce2\udc82z")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(json_string(c.bytes), c.json);
    }
}

}  // namespace
}  // namespace tarvelle
