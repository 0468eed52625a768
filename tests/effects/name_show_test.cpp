/*
 * Checks the name scene on two levels. The transition functions take two whole frames and a blend
 * from 0 (first frame) to 23 (second frame), write the mix to the global panel, and are compared
 * there with values worked out by hand. The scene is driven by name_show_start, which builds the
 * letter frames and sets name_show_duration, then by name_show_step and name_show_render, and read
 * back through name_show_status. Panel, scene and heap are shared by the tests, so each one sets
 * up the part it depends on before it looks at a result.
 */
#include "effects/effect_probes.h"
#include "effects/name_show.h"
#include "library/lifecycle.h"
#include "runtime/panel.h"
#include "runtime/platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <array>
#include <vector>

namespace show {
namespace {

panel_frame filled(std::uint8_t level) {
    panel_frame f;
    f.fill(level);
    return f;
}

// A frame whose every LED is different, so a shifted or swapped source shows.
panel_frame numbered(int salt) {
    // 7 has no common factor with 64, so the levels run through all 64 values before they repeat.
    // A row of 24 therefore has no two equal LEDs, and a shift within the row cannot go unnoticed.
    panel_frame f;
    for (std::size_t i = 0; i < f.size(); ++i) f[i] = static_cast<std::uint8_t>((i * 7 + salt) % 64);
    return f;
}

std::uint8_t led(int r, int c) { return panel[static_cast<std::size_t>(r * 24 + c)]; }

TEST(name_transitions, fade_through_black_meets_at_factor_22_between_blend_11_and_12) {
    const panel_frame a = filled(63), b = filled(40);
    struct {
        std::uint8_t blend;
        int expected;
    } const cases[] = {
        {0, 63 * 255 / 256}, {11, 63 * 22 / 256}, {12, 40 * 22 / 256}, {23, 40 * 255 / 256}, {6, 63 * 128 / 256},
    };
    // The factor falls from 255 through 128 to 22 while the first frame is shown, then climbs back
    // to 255 on the second. With integer division the frames meet at 63 * 22 / 256 = 5 and 40 * 22
    // / 256 = 3. The frames are uniform, so one LED stands for the panel.
    for (const auto& c : cases) {
        fade_through_black(a.data(), b.data(), c.blend);
        EXPECT_EQ(panel[300], c.expected) << "blend " << int(c.blend);
    }
}

TEST(name_transitions, crossfade_weights) {
    const panel_frame a = filled(63), b = filled(0);
    // Even at either end of the blend a full 63 comes out as 62, so a crossfade does not reproduce
    // its source frame exactly.
    crossfade(a.data(), b.data(), 0);
    EXPECT_EQ(panel[0], 62);
    crossfade(a.data(), b.data(), 23);
    EXPECT_EQ(panel[0], 0);
    crossfade(b.data(), a.data(), 23);
    EXPECT_EQ(panel[0], 62);
}

TEST(name_transitions, block_dissolve_is_dark_at_11_and_starts_b_at_12) {
    const panel_frame a = filled(50), b = filled(30);
    block_dissolve(a.data(), b.data(), 11);
    EXPECT_TRUE(std::all_of(panel.begin(), panel.end(), [](std::uint8_t v) { return v == 0; }));

    block_dissolve(a.data(), b.data(), 12);
    for (int r = 0; r < 24; ++r)
        for (int c = 0; c < 24; ++c) {
            // The dissolve works in blocks of 2 x 2 LEDs with thresholds 0 to 11, computed as (r /
            // 2) % 3 + 3 * ((c % 8) / 2). The sum is zero when both parts are, for example in rows
            // 0, 1, 6 and 7 at columns 0, 1, 8 and 9.
            const bool threshold_zero = (r / 2) % 3 == 0 && (c % 8) / 2 == 0;
            EXPECT_EQ(led(r, c), threshold_zero ? 30 : 0) << r << "," << c;
        }

    block_dissolve(a.data(), b.data(), 23);
    EXPECT_TRUE(std::all_of(panel.begin(), panel.end(), [](std::uint8_t v) { return v == 30; }));
    block_dissolve(a.data(), b.data(), 0);
    EXPECT_EQ(led(0, 0), 0);  // threshold 0 goes dark first
    EXPECT_EQ(led(5, 7), 50); // threshold 2 + 9 = 11 stays
}

TEST(name_transitions, comb_slide_at_23_shows_b_inside_a_dark_border) {
    const panel_frame a = filled(60), b = numbered(1);
    comb_slide(a.data(), b.data(), 23);
    for (int r = 0; r < 24; ++r)
        for (int c = 0; c < 24; ++c) {
            // At blend 23 the slide is complete (s = 24), so B lies unshifted and what differs is
            // the dark edge. Row 23 keeps its last LED, hence the r < 23.
            const bool dark = r == 0 || (c == 0) || (c == 23 && r < 23);
            EXPECT_EQ(led(r, c), dark ? 0 : b[static_cast<std::size_t>(r * 24 + c)]) << r << "," << c;
        }
}

TEST(name_transitions, comb_slide_moves_even_rows_left_and_odd_rows_right_before_the_blur) {
    // Row 23 (odd) keeps the slide's result apart from its first LED: B enters from the
    // left by s = blend + 1 columns.
    const panel_frame a = numbered(3), b = numbered(9);
    comb_slide(a.data(), b.data(), 4); // s = 5, t = 19
    // Columns 0 to 4 show the last five columns of B, so column 3 reads B's column 22. From column
    // 5 on A follows, pushed right by five: column 23 reads A's column 18.
    EXPECT_EQ(led(23, 3), b[23 * 24 + 3 + 19]);
    EXPECT_EQ(led(23, 5), a[23 * 24 + 0]);
    EXPECT_EQ(led(23, 23), a[23 * 24 + 18]);
}

TEST(name_transitions, push_left_and_side_wipe) {
    const panel_frame a = numbered(0), b = numbered(5);
    // The shift equals the blend, so the last step moves 23 columns and still leaves A's final
    // column at the left edge, with B starting at column 1.
    push_left(a.data(), b.data(), 23);
    EXPECT_EQ(led(7, 0), a[7 * 24 + 23]);
    EXPECT_EQ(led(7, 1), b[7 * 24 + 0]);
    push_left(a.data(), b.data(), 0);
    EXPECT_EQ(led(7, 9), a[7 * 24 + 9]);

    side_wipe(a.data(), b.data(), 0); // w = 1
    EXPECT_EQ(led(2, 0), b[2 * 24 + 0]);
    EXPECT_EQ(led(2, 23), b[2 * 24 + 23]);
    EXPECT_EQ(led(2, 1), a[2 * 24 + 1]);
    // The width per side is blend / 2 + 1, and B grows in from both edges without moving. Twelve
    // columns from each side cover all 24.
    side_wipe(a.data(), b.data(), 22); // w = 12: all of B
    EXPECT_TRUE(std::equal(panel.begin(), panel.end(), b.begin()));
}

class name_show : public ::testing::Test {
protected:
    void SetUp() override { initialize(); }
};

TEST_F(name_show, four_characters_give_three_transitions_and_the_duration) {
    static constexpr char text[] = " AB ";
    for (std::size_t row = 0; row < name_transitions.size(); ++row) {
        name_show_start(text, row);
        // Four characters make three pairs of neighbours, each worth 48 counts: 3 * 48 = 144. At
        // speed 5 this gives 144 / 5 - 1 = 27 ticks.
        EXPECT_EQ(name_show_duration, 144u / name_transitions[row].speed - 1) << "row " << row;
    }
}

TEST_F(name_show, without_two_letters_the_scene_is_short_and_dark) {
    struct {
        const char* name;
        const char* text;
        bool heap_fails;
    } const cases[] = {
        {"an empty text", "", false},
        {"one letter", "A", false},
        {"no memory for the letter frames", " AB ", true},
    };
    for (const auto& c : cases) {
        for (std::size_t row = 0; row < name_transitions.size(); ++row) {
            SCOPED_TRACE(std::string(c.name) + ", row " + std::to_string(row));
            // A lit panel beforehand makes the dark result below prove that the scene cleared it.
            // The heap failure spans just the start, so it cannot leak into the next case.
            panel.fill(30);
            set_heap_failure(c.heap_fails);
            name_show_start(c.text, row);
            set_heap_failure(false);
            // One letter's time, where a wrapped count would wait for years.
            EXPECT_EQ(name_show_duration, 48u / name_transitions[row].speed);
            for (std::uint32_t t = 0; t < std::min<std::uint32_t>(name_show_duration, 100); ++t) {
                name_show_step();
                name_show_render();
            }
            EXPECT_TRUE(std::all_of(panel.begin(), panel.end(), [](std::uint8_t v) { return v == 0; }));
        }
    }
    name_show_release();
}

TEST_F(name_show, blend_and_letter_index_per_tick) {
    static constexpr char text[] = " AB ";
    struct {
        std::size_t row;
        std::vector<int> blends; // after each step
        int ticks_per_letter;
    } const cases[] = {
        {0, {5, 10, 15, 20, 23, 23, 23, 23, 23, 0}, 10},
        {5, {2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 0}, 24},
    };
    // A counter grows by the row's speed, and the blend is that counter capped at 23. On reaching
    // 48 it returns to 0 and the letter index moves on. Steps of 5 pass 48 on the tenth tick (50),
    // steps of 2 hit it on the twenty-fourth. The ticks spent at 23 hold the finished letter.
    for (const auto& c : cases) {
        name_show_start(text, c.row);
        std::vector<int> blends;
        for (int t = 0; t < c.ticks_per_letter; ++t) {
            name_show_step();
            blends.push_back(name_show_status().blend);
            EXPECT_EQ(name_show_status().letter_index, t + 1 < c.ticks_per_letter ? 0u : 1u);
        }
        EXPECT_EQ(blends, c.blends) << "row " << c.row;
    }
}

TEST_F(name_show, wraps_to_the_first_pair_after_the_last_transition) {
    static constexpr char text[] = " AB "; // three transitions of 10 ticks at speed 5
    name_show_start(text, 3);
    for (int t = 0; t < 30; ++t) name_show_step();
    EXPECT_EQ(name_show_status().letter_index, 0u);
}

TEST_F(name_show, letter_frames_hold_embossed_letters_and_spaces_stay_dark) {
    static constexpr char text[] = " A|";
    name_show_start(text, 0);
    const name_show_state s = name_show_status();
    ASSERT_EQ(s.letter_count, 3u);
    const std::uint8_t* space = s.letter_frames;
    // The frames lie one after another in text order, panel_bytes apart. The pointers are good
    // until the next start or release, which frees them.
    const std::uint8_t* letter = s.letter_frames + panel_bytes;
    const std::uint8_t* no_glyph = s.letter_frames + 2 * panel_bytes;
    EXPECT_TRUE(std::all_of(space, space + panel_bytes, [](std::uint8_t v) { return v == 0; }));
    EXPECT_TRUE(std::all_of(no_glyph, no_glyph + panel_bytes, [](std::uint8_t v) { return v == 0; }));
    int face = 0, bright = 0, dim = 0;
    for (std::size_t i = 0; i < panel_bytes; ++i) {
        const int v = letter[i];
        EXPECT_TRUE(v == 0 || v == 24 || v == 48 || v == 63) << v;
        face += v == 48;
        bright += v == 63;
        dim += v == 24;
    }
    EXPECT_GT(face, 40);
    EXPECT_GT(bright, 5);
    EXPECT_GT(dim, 5);
    // The start clears the panel: the presentation begins from black.
    EXPECT_TRUE(std::all_of(panel.begin(), panel.end(), [](std::uint8_t v) { return v == 0; }));
}

TEST_F(name_show, a_new_start_releases_the_previous_frames) {
    static constexpr char text[] = " WXYZ ";
    name_show_start(text, 0);
    // Measured after the first start, so one set of frames is already counted. The same text needs
    // the same memory, and the release lowers the count by one because all letter frames share a
    // single block.
    const heap_usage once = heap_in_use();
    for (int i = 0; i < 5; ++i) name_show_start(text, 2);
    EXPECT_EQ(heap_in_use().blocks, once.blocks);
    EXPECT_EQ(heap_in_use().bytes, once.bytes);
    name_show_release();
    EXPECT_EQ(heap_in_use().blocks, once.blocks - 1);
}

} // namespace
} // namespace show
