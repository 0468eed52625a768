#include "runtime/platform.h"
#include "text/cp1250.h"
#include "text/text.h"
#include "text_fixture.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace show {
namespace {

using glyphs = testing::text_engine;
using testing::draw_alone;

constexpr std::uint8_t background = 0x55; // a level no glyph operation writes by itself

TEST(glyph_index, init_builds_both_indexes_and_shutdown_releases_both) {
    text_shutdown();
    const heap_usage before = heap_in_use();
    text_init();
    EXPECT_EQ(heap_in_use().blocks, before.blocks + 2);
    select_font(1); // whichever font is current, both go
    text_shutdown();
    EXPECT_EQ(heap_in_use().blocks, before.blocks);
    EXPECT_EQ(heap_in_use().bytes, before.bytes);

    // Without indexes nothing is found, so nothing is drawn or measured.
    glyph_width = 77;
    std::array<std::uint8_t, 48 * 24> surface{};
    text_target target{surface.data(), 48, 24, 0, 0, 63};
    draw_glyph('A', target);
    EXPECT_EQ(glyph_width, 77u);
    EXPECT_EQ(surface, (std::array<std::uint8_t, 48 * 24>{}));
    select_font(0);
}

TEST_F(glyphs, select_font_switches_widths_and_init_leaves_font_0_current) {
    const struct {
        int font;
        std::uint8_t code;
        std::uint32_t width;
    } table[] = {{0, 'A', 9}, {1, 'A', 18}, {0, 0xED, 4}, {1, 0xED, 19}, {0, '@', 12}, {1, '@', 18}};
    text_target measure{nullptr, 0, 0, measure_only, 0, 0};
    for (const auto& row : table) {
        select_font(row.font);
        draw_glyph(row.code, measure);
        EXPECT_EQ(glyph_width, row.width) << "font " << row.font << " code " << int(row.code);
    }
    select_font(1);
    text_init();
    draw_glyph('A', measure);
    EXPECT_EQ(glyph_width, 9u);
}

TEST_F(glyphs, codes_without_a_glyph_draw_nothing_and_keep_glyph_width) {
    std::vector<std::uint8_t> surface(48 * 24, background);
    text_target target{surface.data(), 48, 24, 0, 0, 63};
    for (const int font : {0, 1}) {
        select_font(font);
        for (const int code : {0x7C, 0x5C, 0x00, 0x09, 0x1F, 0x7F, 0x80, 0xC4, 0xE4, 0xFF}) {
            glyph_width = 1234;
            draw_glyph(static_cast<std::uint8_t>(code), target);
            EXPECT_EQ(glyph_width, 1234u) << "font " << font << " code " << code;
        }
    }
    EXPECT_EQ(surface, std::vector<std::uint8_t>(48 * 24, background));
}

// Every target pixel is either the glyph's pixel at (x - pen_x, y - pen_y), or, outside
// the glyph's cell, untouched.
TEST_F(glyphs, pixels_outside_the_target_are_clipped_one_by_one) {
    const struct {
        int font;
        std::uint8_t code;
        std::int32_t x, y;
        std::uint32_t width, height;
    } table[] = {
        {0, 'W', -3, 4, 48, 24},  // only glyph columns 3 and up
        {1, 'H', 3, -4, 24, 24},  // glyph rows 0..3 clipped, as the name presentation draws
        {1, 'M', -17, 0, 24, 24}, // one column left
        {0, 'm', 44, 4, 48, 24},  // the right edge cuts the glyph
        {0, 'g', 0, 15, 48, 24},  // the bottom edge cuts the descender
        {1, 'W', 10, 20, 24, 24}, // mostly below
        {0, '@', -11, -13, 48, 24}, {1, 'O', 48, 0, 48, 24}, // at the right edge: nothing left to show
        {1, 'O', -24, 0, 48, 24},                            // the last position that is not rejected
        {1, 'O', -25, 0, 48, 24},                            // rejected before any pixel work
        {1, 'O', 49, 0, 48, 24},
    };
    for (const auto& row : table) {
        select_font(row.font);
        const auto g = draw_alone(row.code, row.font == 0 ? 14 : 33);
        std::vector<std::uint8_t> surface(row.width * row.height, background);
        text_target target{surface.data(), row.width, row.height, 0, 0, 63};
        pen_x = row.x;
        pen_y = row.y;
        draw_glyph(row.code, target);
        EXPECT_EQ(pen_x, row.x);
        EXPECT_EQ(pen_y, row.y);
        int drawn = 0;
        for (std::int64_t y = 0; y < row.height; ++y)
            for (std::int64_t x = 0; x < row.width; ++x) {
                const std::int64_t gx = x - row.x, gy = y - row.y;
                const bool in_cell = gx >= 0 && gy >= 0 && gx < g.width && gy < g.height;
                const std::uint8_t expected = !in_cell ? background : g.ink(gx, gy) ? 63 : 0;
                ASSERT_EQ(surface[std::size_t(y * row.width + x)], expected)
                    << "code " << row.code << " pen " << row.x << "," << row.y << " at " << x << "," << y;
                drawn += in_cell;
            }
        if (row.x <= -25 || row.x >= std::int32_t(row.width)) {
            EXPECT_EQ(drawn, 0);
        }
    }
}

TEST_F(glyphs, paper_and_ink_0xff_leave_their_pixels_as_they_are) {
    const auto g = draw_alone('B', 14);
    const struct {
        std::uint8_t paper, ink;
    } table[] = {{leave_pixel, 63}, {0, 63}, {0, leave_pixel}, {leave_pixel, leave_pixel}};
    for (const auto& row : table) {
        std::vector<std::uint8_t> surface(24 * 24, background);
        text_target target{surface.data(), 24, 24, 0, row.paper, row.ink};
        pen_x = 2;
        pen_y = 3;
        draw_glyph('B', target);
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 24; ++x) {
                const bool in_cell = x >= 2 && x < 2 + int(g.width) && y >= 3 && y < 3 + 14;
                std::uint8_t expected = background;
                if (in_cell) {
                    const std::uint8_t level = g.ink(x - 2, y - 3) ? row.ink : row.paper;
                    if (level != leave_pixel) expected = level;
                }
                ASSERT_EQ(surface[std::size_t(y * 24 + x)], expected)
                    << "paper " << int(row.paper) << " ink " << int(row.ink) << " at " << x << "," << y;
            }
    }
}

TEST_F(glyphs, measuring_sets_glyph_width_and_never_touches_the_buffer) {
    // No buffer at all: a write would crash.
    text_target measure{nullptr, 48, 24, measure_only, 0, 63};
    for (const auto& [code, width] : {std::pair<std::uint8_t, std::uint32_t>{'W', 11}, {'.', 4}, {'m', 9}}) {
        draw_glyph(code, measure);
        EXPECT_EQ(glyph_width, width);
    }
}

TEST_F(glyphs, embossing_draws_a_bright_upper_left_and_dim_lower_right_rim_under_the_face) {
    select_font(1);
    const auto g = draw_alone('R', 33);
    std::vector<std::uint8_t> frame(24 * 24, 0);
    text_target target{frame.data(), 24, 24, 0, leave_pixel, 7};
    pen_x = 3;
    pen_y = -4;
    draw_embossed_glyph('R', target);
    EXPECT_EQ(pen_x, 3);
    EXPECT_EQ(pen_y, -4);
    EXPECT_EQ(target.ink, 48);
    EXPECT_EQ(glyph_width, 18u);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x) {
            const int gx = x - 3, gy = y + 4;
            std::uint8_t expected = 0;
            if (g.ink(gx, gy))
                expected = 48;
            else if (g.ink(gx - 1, gy - 1))
                expected = 24;
            else if (g.ink(gx + 1, gy + 1))
                expected = 63;
            ASSERT_EQ(frame[std::size_t(y * 24 + x)], expected) << "at " << x << "," << y;
        }
}

TEST_F(glyphs, a_large_capital_at_pen_3_minus_4_fills_panel_rows_3_to_19) {
    select_font(1);
    for (std::uint8_t code = 'A'; code <= 'Z'; ++code) {
        if (code == 'Q') continue; // its tail goes below the baseline
        std::vector<std::uint8_t> frame(24 * 24, 0);
        text_target target{frame.data(), 24, 24, 0, leave_pixel, 63};
        pen_x = 3;
        pen_y = -4;
        draw_glyph(code, target);
        int top = -1, bottom = -1;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 24; ++x)
                if (frame[std::size_t(y * 24 + x)] != 0) {
                    if (top < 0) top = y;
                    bottom = y;
                }
        EXPECT_EQ(top, 3) << code;
        EXPECT_EQ(bottom, 19) << code;
    }
}

// On the board only levels above 48 glow, and an accent sits in the panel's top two rows,
// right above the letter's bright upper rim in row 2. Embossed as names are spelled, an
// accent reads as its own marks when the top row holds each mark apart from the other,
// each with at least two glowing pixels, and row 1 holds none: a row that does not glow
// between the marks and the letter. (Dots that glowed in one pixel each read as bumps.)
TEST_F(glyphs, embossed_accents_glow_in_the_top_row_apart_from_their_letter) {
    select_font(1);
    const struct {
        const char* codes;
        int marks;
    } table[] = {
        {cp1250<"ÁÉÍÓÚ">.data(), 1},
        {cp1250<"ÖÜŐŰ">.data(), 2},
    };
    for (const auto& accent : table)
        for (const char* c = accent.codes; *c != '\0'; ++c) {
            std::vector<std::uint8_t> frame(24 * 24, 0);
            text_target target{frame.data(), 24, 24, 0, leave_pixel, 48};
            pen_x = 3;
            pen_y = -4;
            draw_embossed_glyph(static_cast<std::uint8_t>(*c), target);
            std::vector<int> glowing_per_mark;
            for (int x = 0; x < 24; ++x) {
                const std::uint8_t level = frame[std::size_t(x)];
                if (level != 0 && (x == 0 || frame[std::size_t(x - 1)] == 0)) glowing_per_mark.push_back(0);
                if (level == 63) ++glowing_per_mark.back();
            }
            const auto code = static_cast<unsigned>(static_cast<unsigned char>(*c));
            EXPECT_EQ(glowing_per_mark.size(), static_cast<std::size_t>(accent.marks)) << "code " << code;
            for (const int glowing : glowing_per_mark) EXPECT_GE(glowing, 2) << "code " << code;
            for (int x = 0; x < 24; ++x)
                EXPECT_NE(frame[std::size_t(24 + x)], 63) << "code " << code << " at " << x;
        }
}

TEST(string_length, counts_bytes_before_the_terminating_zero) {
    EXPECT_EQ(string_length(""), 0u);
    EXPECT_EQ(string_length("A"), 1u);
    EXPECT_EQ(string_length(cp1250<" ÖRDÖG PETRA ">.data()), 13u);
    const char embedded[] = {'a', 'b', '\0', 'c', '\0'};
    EXPECT_EQ(string_length(embedded), 2u);
}

} // namespace
} // namespace show
