/*
 * These tests check print_text against the per-glyph widths and drawing of draw_glyph. Results
 * come back through globals: print_text leaves the total in text_width, draw_glyph leaves one
 * advance in glyph_width, and both draw at pen_x and pen_y. The fixture zeroes the pen before each
 * test.
 */
#include "text/cp1250.h"
#include "text/text.h"
#include "text_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace show {
namespace {

using printing = testing::text_engine;

// Measures without a buffer: measure_only lets the surface be null and 0 by 0. The result must be
// read from text_width before another print replaces it.
std::uint32_t measured(const char* text) {
    text_target measure{nullptr, 0, 0, measure_only, 0, 63};
    print_text(text, measure);
    return text_width;
}

TEST_F(printing, width_is_the_sum_of_the_glyph_widths) {
    const struct {
        const char* text;
        std::uint32_t width;
    } table[] = {
        {"", 0},
        {"A", 9},
        {"Ai", 12},
        {"Www", 33},
        {cp1250<"Ő ő">.data(), 9 + 4 + 7},
        {"12.B", 7 + 7 + 4 + 8},
        // A code without a glyph takes the width of the glyph before it.
        {" | ", 12},
        {"W\\W", 33},
        {"i\x7F\x01W", 3 + 3 + 3 + 11},
    };
    for (const auto& row : table) EXPECT_EQ(measured(row.text), row.width) << '"' << row.text << '"';
}

TEST_F(printing, the_pen_is_left_where_it_was_whatever_the_length) {
    std::vector<std::uint8_t> surface(48 * 24, 0);
    text_target target{surface.data(), 48, 24, 0, leave_pixel, 63};
    const std::string long_text(500, 'm');
    for (const char* text : {"", "A", "Hello", long_text.c_str()}) {
        pen_x = -7;
        pen_y = 4;
        print_text(text, target);
        EXPECT_EQ(pen_x, -7);
        EXPECT_EQ(pen_y, 4);
    }
    // Only the last text counts here, since each print_text replaces the total: 500 glyphs of
    // width 9 give 4500.
    EXPECT_EQ(text_width, 500u * 9u);
}

TEST_F(printing, draws_each_glyph_at_the_running_pen_and_measures_the_same_width) {
    const char* text = cp1250<"Ég, fű!">.data();
    std::vector<std::uint8_t> printed(64 * 14, 0), by_hand(64 * 14, 0);
    text_target a{printed.data(), 64, 14, 0, leave_pixel, 63};
    text_target b{by_hand.data(), 64, 14, 0, leave_pixel, 63};
    pen_x = 1;
    print_text(text, a);
    const std::uint32_t drawn_width = text_width;
    // Starts at pen_x 1 again because print_text put the pen back. This loop moves the pen itself,
    // so its final distance from 1 is the text's width.
    for (const char* p = text; *p != '\0'; ++p) {
        draw_glyph(static_cast<std::uint8_t>(*p), b);
        pen_x += static_cast<std::int32_t>(glyph_width);
    }
    EXPECT_EQ(printed, by_hand);
    EXPECT_EQ(drawn_width, static_cast<std::uint32_t>(pen_x - 1));
    EXPECT_EQ(measured(text), drawn_width);
}

} // namespace
} // namespace show
