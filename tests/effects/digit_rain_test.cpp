#include "effects/effect_probes.h"
#include "effects/digit_rain.h"

#include "runtime/panel.h"
#include "runtime/platform.h"
#include "runtime/random.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace show {
namespace {

constexpr int showing_ticks = 198;

// What one tick left behind: the status after the step and the frame rendered after it.
// Tick 0 is the state right after digit_rain_start.
struct tick_record {
    digit_rain_view status;
    panel_frame frame;
};

// Plays one showing of `ticks` steps with a render after each, calling `look` while the
// strip images are still allocated.
std::vector<tick_record> play_showing(int ticks = showing_ticks,
                                      const std::function<void(int, const digit_rain_view&)>& look = {}) {
    std::vector<tick_record> record;
    digit_rain_start();
    for (int tick = 0; tick <= ticks; ++tick) {
        if (tick > 0) digit_rain_step();
        digit_rain_render();
        digit_rain_view status = digit_rain_status();
        if (look) look(tick, status);
        status.images = {};
        record.push_back({status, panel});
    }
    digit_rain_stop();
    return record;
}

std::uint8_t at(const panel_frame& frame, int row, int column) {
    return frame[static_cast<std::size_t>(row * board_side + column)];
}

int top_row(const rain_strip& strip) {
    return strip.position >> 4;
}

TEST(digit_rain, follows_the_timeline_of_phases_speeds_and_label) {
    struct expected {
        int tick;
        int phase;
        int fall_speed;
        int label_index;
        int brightest_row; // row of trail slot 7
    };
    const expected table[] = {
        {0, 0, 16, 0, -10},  {1, 0, 16, 0, -10},   {95, 0, 16, 0, -10}, {96, 1, 17, 0, -10},
        {97, 1, 18, 0, -10}, {107, 1, 28, 0, -10}, {108, 2, 28, 0, -7}, {114, 2, 28, 0, 9},
        {115, 2, 28, 1, -7}, {122, 2, 28, 1, 9},   {123, 2, 28, 2, -7}, {131, 2, 28, 3, -7},
        {138, 2, 28, 3, 9},  {139, 2, 28, 4, 9},   {198, 2, 28, 4, 9},
    };
    set_random_state(0);
    const auto record = play_showing();
    for (const expected& e : table) {
        SCOPED_TRACE(e.tick);
        const digit_rain_view& s = record[static_cast<std::size_t>(e.tick)].status;
        EXPECT_EQ(s.phase, e.phase);
        EXPECT_EQ(s.fall_speed, e.fall_speed);
        EXPECT_EQ(s.label_index, e.label_index);
        EXPECT_EQ(s.trail_rows[7], e.brightest_row);
    }
}

// The finished label, read from the last frame: from tick 173 on nothing else is lit.
TEST(digit_rain, label_characters_become_fixed_one_after_another_and_stand_alone_from_tick_173) {
    set_random_state(0);
    const auto record = play_showing();
    const panel_frame& label = record.back().frame;
    for (int row = 0; row < board_side; ++row)
        for (int column = 0; column < board_side; ++column) {
            const std::uint8_t level = at(label, row, column);
            const bool in_label = row >= 9 && row <= 13 && column % 6 != 5;
            EXPECT_TRUE(level == 0 || (in_label && level == top_level)) << row << "," << column;
        }
    for (int c = 0; c < 4; ++c) {
        int lit = 0;
        for (int row = 9; row <= 13; ++row)
            for (int column = 6 * c; column < 6 * c + 5; ++column) lit += at(label, row, column) != 0;
        EXPECT_GT(lit, 3) << "label character " << c;
    }
    for (int tick = 173; tick <= showing_ticks; ++tick)
        EXPECT_EQ(record[static_cast<std::size_t>(tick)].frame, label) << tick;

    // Character c stands fixed (every lit pixel at 63, over whatever rain is below it)
    // from the tick the next character starts; the tick before, it is still falling.
    const int fixed_from[] = {115, 123, 131, 139};
    for (int c = 0; c < 4; ++c) {
        auto complete_at = [&](int tick) {
            const panel_frame& frame = record[static_cast<std::size_t>(tick)].frame;
            for (int row = 9; row <= 13; ++row)
                for (int column = 6 * c; column < 6 * c + 5; ++column)
                    if (at(label, row, column) != 0 && at(frame, row, column) != top_level) return false;
            return true;
        };
        EXPECT_FALSE(complete_at(fixed_from[c] - 1)) << "character " << c;
        for (int tick = fixed_from[c]; tick <= showing_ticks; ++tick)
            ASSERT_TRUE(complete_at(tick)) << "character " << c << " at tick " << tick;
    }
}

TEST(digit_rain, brightest_copy_falls_three_rows_a_tick_and_is_clipped_at_the_top) {
    set_random_state(0);
    const auto record = play_showing();
    const panel_frame& label = record.back().frame;
    // Rows of slot 7 at ticks 108 .. 114 while character 0 drops; the other copies
    // follow its path one tick behind each other, starting from row -10.
    const int rows[] = {-7, -4, -1, 2, 5, 8, 9};
    for (int i = 0; i < 7; ++i) {
        const int tick = 108 + i;
        SCOPED_TRACE(tick);
        const tick_record& r = record[static_cast<std::size_t>(tick)];
        for (int k = 0; k < 8; ++k) {
            const int back = 7 - k;
            EXPECT_EQ(r.status.trail_rows[static_cast<std::size_t>(k)], i - back >= 0 ? rows[i - back] : -10);
        }
        // Level 55 belongs to slot 7 alone (strips use 48 and 63): it must light exactly
        // the glyph's visible rows.
        for (int row = 0; row < board_side; ++row)
            for (int column = 0; column < 5; ++column) {
                const int glyph_row = row - rows[i];
                const bool set = glyph_row >= 0 && glyph_row < 5 && at(label, 9 + glyph_row, column) != 0;
                EXPECT_EQ(at(r.frame, row, column) == 55, set) << row << "," << column;
            }
    }
}

// The reference constants of the digit glyphs, one row byte per glyph row.
constexpr std::array<std::array<std::uint8_t, 5>, 10> digit_rows{{
    {0x0E, 0x11, 0x11, 0x11, 0x0E},
    {0x04, 0x0C, 0x04, 0x04, 0x04},
    {0x0E, 0x11, 0x02, 0x0C, 0x1F},
    {0x1E, 0x01, 0x02, 0x01, 0x1E},
    {0x08, 0x08, 0x0F, 0x02, 0x02},
    {0x1F, 0x10, 0x1E, 0x01, 0x1E},
    {0x0E, 0x10, 0x1E, 0x11, 0x0E},
    {0x1F, 0x02, 0x04, 0x08, 0x10},
    {0x0E, 0x11, 0x0E, 0x11, 0x0E},
    {0x0E, 0x11, 0x0F, 0x01, 0x0E},
}};

TEST(digit_rain, start_spawns_strips_five_to_zero_with_draws_in_order) {
    for (const std::uint32_t seed : {0u, 1u, 0xA4D18090u, 0xDEADBEEFu}) {
        SCOPED_TRACE(seed);
        // The draws the start must make, replayed on the same generator.
        struct strip_draws {
            int digits;
            int offset;
            std::vector<int> digit;
        };
        set_random_state(seed);
        std::array<strip_draws, 6> draws{};
        for (int s = 5; s >= 0; --s) {
            strip_draws& d = draws[static_cast<std::size_t>(s)];
            d.digits = 5 + static_cast<int>(random_below(11));
            d.offset = static_cast<int>(random_below(80));
            random_below(24);
            for (int j = 0; j < d.digits; ++j) d.digit.push_back(static_cast<int>(random_below(10)));
        }
        const std::uint32_t after = random_state();

        set_random_state(seed);
        const std::uint8_t first_lane = digit_rain_status().lane_counter;
        digit_rain_start();
        const digit_rain_view v = digit_rain_status();
        EXPECT_EQ(random_state(), after);
        for (int s = 0; s < 6; ++s) {
            const strip_draws& d = draws[static_cast<std::size_t>(s)];
            const rain_strip& strip = v.strips[static_cast<std::size_t>(s)];
            EXPECT_EQ(strip.lane, (first_lane + 5 - s) % 4) << s;
            EXPECT_EQ(strip.height, 6 * d.digits) << s;
            EXPECT_EQ(strip.position, -96 * d.digits + d.offset) << s;
            for (int j = 0; j < d.digits; ++j)
                for (int r = 0; r < 6; ++r)
                    for (int c = 0; c < 5; ++c) {
                        const int level = j == d.digits - 1 ? 63 : 48;
                        const bool set =
                            r < 5 &&
                            (digit_rows[static_cast<std::size_t>(d.digit[static_cast<std::size_t>(j)])]
                                       [static_cast<std::size_t>(r)] >>
                             (4 - c)) &
                                1;
                        ASSERT_EQ(v.images[static_cast<std::size_t>(((s * 96) + 6 * j + r) * 5 + c)],
                                  set ? level : 0)
                            << "strip " << s << " cell " << j << " row " << r;
                    }
        }
        EXPECT_EQ(v.lane_counter, (first_lane + 6) % 4);
        digit_rain_stop();
    }
}

TEST(digit_rain, a_new_strip_shows_at_most_the_bottom_three_rows_of_its_leading_digit) {
    for (const std::uint32_t seed : {0u, 7u, 0x12345678u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(seed);
        set_random_state(seed);
        int respawns = 0;
        std::array<rain_strip, 6> before{};
        play_showing(107, [&](int tick, const digit_rain_view& v) {
            for (int s = 0; s < 6; ++s) {
                const rain_strip& strip = v.strips[static_cast<std::size_t>(s)];
                const bool spawned =
                    tick == 0 || strip.position < before[static_cast<std::size_t>(s)].position;
                if (!spawned) continue;
                respawns += tick > 0;
                // The leading digit lies on rows top + height - 6 .. top + height - 2.
                const int leading_top = top_row(strip) + strip.height - 6;
                EXPECT_GE(leading_top, -6) << "tick " << tick << " strip " << s;
                EXPECT_LE(leading_top, -2) << "tick " << tick << " strip " << s;
                EXPECT_EQ(strip.height % 6, 0);
                EXPECT_GE(strip.height, 30);
                EXPECT_LE(strip.height, 90);
            }
            before = v.strips;
        });
        EXPECT_GT(respawns, 2) << "too few respawns to look at";
        // Right after the start nothing below row 2 is lit.
        set_random_state(seed);
        const auto record = play_showing(0);
        for (int row = 3; row < board_side; ++row)
            for (int column = 0; column < board_side; ++column)
                ASSERT_EQ(at(record[0].frame, row, column), 0) << row << "," << column;
    }
}

TEST(digit_rain, gap_columns_stay_dark_and_a_later_strip_covers_an_earlier_one_in_its_lane) {
    set_random_state(0);
    int overlaps = 0;
    const auto record = play_showing(showing_ticks, [&](int tick, const digit_rain_view& v) {
        for (int row = 0; row < board_side; ++row)
            for (const int column : {5, 11, 17, 23}) ASSERT_EQ(at(panel, row, column), 0) << tick;
        // Where strips a < b of one lane overlap, the panel shows b's image, dark
        // pixels included.
        for (int b = 1; b < 6; ++b)
            for (int a = 0; a < b; ++a) {
                const rain_strip& sa = v.strips[static_cast<std::size_t>(a)];
                const rain_strip& sb = v.strips[static_cast<std::size_t>(b)];
                if (sa.lane != sb.lane) continue;
                const int from = std::max({top_row(sa), top_row(sb), 0});
                const int to = std::min({top_row(sa) + sa.height, top_row(sb) + sb.height, board_side});
                for (int row = from; row < to; ++row) {
                    ++overlaps;
                    for (int c = 0; c < 5; ++c)
                        ASSERT_EQ(at(panel, row, 6 * sb.lane + c),
                                  v.images[static_cast<std::size_t>((b * 96 + row - top_row(sb)) * 5 + c)])
                            << "tick " << tick << " strips " << a << " and " << b << " row " << row;
                }
            }
    });
    EXPECT_GT(overlaps, 0) << "no tick had two strips over each other";
}

TEST(digit_rain, a_second_showing_repeats_the_timeline_with_the_lanes_continued) {
    set_random_state(0);
    const auto first = play_showing();
    const std::uint8_t lanes_after_first = digit_rain_status().lane_counter;
    const auto second = play_showing();
    EXPECT_EQ(second[0].status.strips[5].lane, lanes_after_first);
    for (int tick = 0; tick <= showing_ticks; ++tick) {
        const digit_rain_view& a = first[static_cast<std::size_t>(tick)].status;
        const digit_rain_view& b = second[static_cast<std::size_t>(tick)].status;
        ASSERT_EQ(a.phase, b.phase) << tick;
        ASSERT_EQ(a.fall_speed, b.fall_speed) << tick;
        ASSERT_EQ(a.label_index, b.label_index) << tick;
        ASSERT_EQ(a.trail_rows, b.trail_rows) << tick;
    }
    EXPECT_EQ(first.back().frame, second.back().frame);
    EXPECT_NE(first[40].frame, second[40].frame);
}

// Pixels in which two label glyphs differ.
int differing_pixels(const std::array<std::uint8_t, 5>& a, const std::array<std::uint8_t, 5>& b) {
    int count = 0;
    for (std::size_t r = 0; r < 5; ++r) count += std::popcount(static_cast<unsigned>(a[r] ^ b[r]));
    return count;
}

// A label can end with any capital and start with any digits, and on the board a pixel
// or two of difference goes under in the glow: two capitals, or two digits, differ in
// three pixels at least (X and H, B and D, A and R once differed in two).
TEST(digit_rain, label_capitals_and_digits_each_differ_in_three_pixels_at_least) {
    for (const auto& [first, last] : {std::pair{'A', 'Z'}, std::pair{'0', '9'}})
        for (char a = first; a <= last; ++a)
            for (char b = static_cast<char>(a + 1); b <= last; ++b)
                EXPECT_GE(differing_pixels(label_glyph(a), label_glyph(b)), 3) << a << " and " << b;
}

TEST(digit_rain, allocates_only_in_start_and_releases_in_stop) {
    const heap_usage before = heap_in_use();
    digit_rain_start();
    const heap_usage running = heap_in_use();
    EXPECT_EQ(running.blocks, before.blocks + 1);
    for (int tick = 0; tick < showing_ticks; ++tick) {
        digit_rain_step();
        digit_rain_render();
        ASSERT_EQ(heap_in_use().blocks, running.blocks);
        ASSERT_EQ(heap_in_use().bytes, running.bytes);
    }
    digit_rain_start(); // started again without a stop: the first images are not leaked
    EXPECT_EQ(heap_in_use().blocks, running.blocks);
    EXPECT_EQ(heap_in_use().bytes, running.bytes);
    digit_rain_stop();
    EXPECT_EQ(heap_in_use().blocks, before.blocks);
    EXPECT_EQ(heap_in_use().bytes, before.bytes);
    EXPECT_TRUE(digit_rain_status().images.empty());
}

} // namespace
} // namespace show
