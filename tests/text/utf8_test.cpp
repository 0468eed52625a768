#include "text/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace show {
namespace {

TEST(utf8, decodes_well_formed_sequences_and_refuses_every_other_kind) {
    const struct {
        std::string_view bytes;
        char32_t code_point; // the first byte where it is refused
        std::size_t length;  // 0: not UTF-8
    } cases[] = {
        {"A!", U'A', 1},
        {"\xC5\x91x", U'ő', 2},
        {"\xE2\x82\xAC", U'€', 3},
        {"\xF0\x9F\x98\x80", U'\U0001F600', 4},
        {"\xF4\x8F\xBF\xBF", U'\U0010FFFF', 4},
        {"\x80", 0x80, 0},             // a continuation byte with nothing before it
        {"\xC5", 0xC5, 0},             // cut short at the end
        {"\xC5" "A", 0xC5, 0},         // cut short by a character
        {"\xC1\xBF", 0xC1, 0},         // overlong: U+007F in two bytes
        {"\xE0\x9F\xBF", 0xE0, 0},     // overlong: U+07FF in three bytes
        {"\xF0\x8F\xBF\xBF", 0xF0, 0}, // overlong: U+FFFF in four bytes
        {"\xED\xA0\x80", 0xED, 0},     // a surrogate
        {"\xF4\x90\x80\x80", 0xF4, 0}, // past U+10FFFF
        {"\xF8\x88\x80\x80\x80", 0xF8, 0},
        {"\xFF", 0xFF, 0},
    };
    for (const auto& c : cases) {
        const utf8_character got = decode_utf8(c.bytes);
        EXPECT_EQ(got.length, c.length) << testing::PrintToString(std::string(c.bytes));
        EXPECT_EQ(static_cast<std::uint32_t>(got.code_point), static_cast<std::uint32_t>(c.code_point))
            << testing::PrintToString(std::string(c.bytes));
        if (c.length != 0) {
            EXPECT_EQ(encode_utf8(c.code_point), c.bytes.substr(0, c.length));
        }
    }
    static_assert(decode_utf8("\xC3\xA1").code_point == U'á');
}

} // namespace
} // namespace show
