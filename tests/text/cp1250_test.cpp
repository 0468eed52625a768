#include "text/cp1250.h"
#include "text/font_data.h"

#include <gtest/gtest.h>

#include <string_view>

namespace show {
namespace {

TEST(cp1250, gives_the_code_page_bytes_of_all_eighteen_accented_letters) {
    constexpr auto& letters = cp1250<"áíűőüöúóéÁÍŰŐÜÖÚÓÉ">;
    constexpr unsigned char expected[] = {0xE1, 0xED, 0xFB, 0xF5, 0xFC, 0xF6, 0xFA, 0xF3, 0xE9,
                                          0xC1, 0xCD, 0xDB, 0xD5, 0xDC, 0xD6, 0xDA, 0xD3, 0xC9};
    static_assert(letters.size() == std::size(expected) + 1);
    for (std::size_t i = 0; i < std::size(expected); ++i)
        EXPECT_EQ(static_cast<unsigned char>(letters[i]), expected[i]) << "letter " << i;
    EXPECT_EQ(letters.back(), '\0');
}

TEST(cp1250, keeps_ascii_as_it_is_and_counts_characters_not_utf8_bytes) {
    constexpr auto& text = cp1250<"12.B Ős ~ {x}">;
    static_assert(text.size() == 14);
    EXPECT_EQ(std::string_view(text.data()), std::string_view("12.B \xD5s ~ {x}"));
    constexpr auto& empty = cp1250<"">;
    static_assert(empty.size() == 1 && empty[0] == '\0');
}

// The table is the fonts' character set: a byte has a glyph in each font exactly when a
// character maps to it. The backslash and the vertical bar are printable ASCII that
// neither font draws, so no text may hold them.
TEST(cp1250, admits_exactly_the_characters_both_fonts_draw) {
    std::array<int, 256> characters_of_byte{};
    for (char32_t c = 0; c < 0x800; ++c)
        if (const unsigned char byte = cp1250_byte(c)) ++characters_of_byte[byte];
    for (int byte = 0; byte < 256; ++byte) {
        SCOPED_TRACE(byte);
        EXPECT_LE(characters_of_byte[byte], 1);
        EXPECT_EQ(small_font_block[byte] != 0xFF, characters_of_byte[byte] == 1);
        EXPECT_EQ(large_font_block[byte] != 0xFF, characters_of_byte[byte] == 1);
    }
    EXPECT_EQ(cp1250_byte(U'\\'), 0);
    EXPECT_EQ(cp1250_byte(U'|'), 0);
}

} // namespace
} // namespace show
