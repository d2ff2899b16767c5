#include "plugin/utf8.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace tarvelle {
namespace {

using namespace std::string_view_literals;

TEST(Utf8, AcceptsWellFormedAndRejectsTheRest) {
    struct Case {
        std::string_view bytes;
        bool valid;
    };
    const Case cases[] = {
        {""sv, true},
        {"/Library/Audio"sv, true},
        {"\xc3\xa5\xe2\x82\xac\xf0\x9f\x8e\xb9"sv, true},  // two, three and four bytes
        {"\x00"sv, true},
        {"\xff"sv, false},
        {"\xc3"sv, false},              // cut short
        {"\xc0\xaf"sv, false},          // overlong "/"
        {"\xe0\x80\xaf"sv, false},      // overlong
        {"\xed\xa0\x80"sv, false},      // surrogate
        {"\xf4\x90\x80\x80"sv, false},  // above U+10FFFF
        {"\x80"sv, false},              // lone continuation
        {"a\xe2\x82"sv, false},         // cut short at the end
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_valid_utf8(c.bytes), c.valid)
            << ::testing::PrintToString(std::string(c.bytes));
    }
}

}  // namespace
}  // namespace tarvelle
