#include "text/cp1250.h"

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

} // namespace
} // namespace show
