/*
 * Exercises the scroller's cycle: scroller_start measures scroll_text, sets scroll_duration and
 * allocates a 48 by 24 surface, scroller_step advances the position by one, and scroller_render
 * draws the text with its left edge at column 48 - position. The text must be assigned before the
 * start, and a step alone changes no pixels, so the tests render before they look at the surface.
 * After scroll_duration steps the position wraps to 0.
 */
#include "runtime/platform.h"
#include "text/cp1250.h"
#include "text/scroller.h"
#include "text/text.h"
#include "text_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace show {
namespace {

class scroller : public testing::text_engine {
  protected:
    // Stops the scroller while the text engine is still up, then clears the global text so that
    // the next test does not inherit it.
    void TearDown() override {
        scroller_stop();
        scroll_text = "";
        testing::text_engine::TearDown();
    }

    // Leftmost and rightmost surface columns holding ink after a render.
    static std::optional<std::pair<int, int>> rendered_columns() {
        // Scans column by column and stops at a column's first ink. The first inked column stays
        // as the left end while the right end moves along, so blank columns between letters don't
        // show in the result. A blank surface gives no value.
        scroller_render();
        const auto surface = scroll_surface();
        std::optional<std::pair<int, int>> span;
        for (int x = 0; x < 48; ++x)
            for (int y = 0; y < 24; ++y)
                if (surface[std::size_t(y * 48 + x)] != 0) {
                    span = {span ? span->first : x, x};
                    break;
                }
        return span;
    }

    static void steps(std::uint32_t n) {
        for (std::uint32_t i = 0; i < n; ++i) scroller_step();
    }
};

TEST_F(scroller, a_pass_lasts_the_text_width_plus_36_ticks) {
    const struct {
        const char* text;
        std::uint32_t duration;
    } table[] = {
        {"", 36},
        {"A", 45},
        {"Ai", 48},
        {cp1250<"  Ő  ">.data(), 4 * 4 + 9 + 36},
    };
    for (const auto& row : table) {
        scroll_text = row.text;
        scroller_start();
        EXPECT_EQ(scroll_duration, row.duration) << '"' << row.text << '"';
        scroller_stop();
    }
}

TEST_F(scroller, an_empty_text_leaves_the_surface_blank) {
    scroll_text = "";
    scroller_start();
    for (std::uint32_t t = 0; t < scroll_duration; ++t) {
        EXPECT_FALSE(rendered_columns().has_value()) << "tick " << t;
        scroller_step();
    }
}

TEST_F(scroller, the_text_enters_at_column_47_and_leaves_past_column_12) {
    scroll_text = "I"; // ink in its first column only, width 3
    scroller_start();
    ASSERT_EQ(scroll_duration, 39u);
    EXPECT_FALSE(rendered_columns().has_value()); // position 0: wholly right of the surface
    steps(1);
    EXPECT_EQ(rendered_columns(), (std::pair{47, 47}));
    steps(10);
    EXPECT_EQ(rendered_columns(), (std::pair{37, 37}));
    // Last position of the pass: left edge at 13 - width, so the text's last column is 12.
    steps(scroll_duration - 1 - 11);
    // 1 + 10 + 27 steps make position 38, so the left edge is at 48 - 38 = 10. The width of 3
    // covers columns 10 to 12, but the ink is only in column 10.
    EXPECT_EQ(rendered_columns(), (std::pair{10, 10}));
}

TEST_F(scroller, after_exactly_scroll_duration_steps_the_position_is_0_again) {
    scroll_text = "Wm";
    scroller_start();
    // "Wm" is 11 + 9 = 20 wide, so a pass takes 56 steps. Stepping 56 times from position 1 below
    // must likewise return to position 1.
    steps(scroll_duration);
    EXPECT_FALSE(rendered_columns().has_value());
    steps(1);
    EXPECT_EQ(rendered_columns()->first, 47);
    steps(scroll_duration);
    EXPECT_EQ(rendered_columns()->first, 47);
}

TEST_F(scroller, each_render_prints_afresh_at_row_4_with_levels_0_and_63_only) {
    const char* text = cp1250<"HÉT ŐZ">.data();
    scroll_text = text;
    scroller_start();
    steps(29);
    // The step at the top of the loop brings the position from 29 to 30, then to 31. The second
    // render would show leftovers of the first if the surface were not cleared in between.
    for (const std::int32_t position : {30, 31}) {
        steps(1);
        scroller_render();
        // The same text printed on a fresh surface with its left edge at 48 - position.
        std::vector<std::uint8_t> expected(48 * 24, 0);
        text_target target{expected.data(), 48, 24, 0, leave_pixel, 63};
        pen_x = 48 - position;
        pen_y = 4;
        print_text(text, target);
        const auto surface = scroll_surface();
        ASSERT_TRUE(std::equal(surface.begin(), surface.end(), expected.begin())) << "position " << position;
        for (const std::uint8_t level : surface) ASSERT_TRUE(level == 0 || level == 63);
    }
    // At position 31 the H takes columns 17 to 22; capitals lie on surface rows 7 to 14.
    const auto surface = scroll_surface();
    // Starting values outside the surface make both checks fail if no ink is found.
    int top = 99, bottom = -1;
    for (int y = 0; y < 24; ++y)
        for (int x = 17; x < 23; ++x)
            if (surface[std::size_t(y * 48 + x)] != 0) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    EXPECT_EQ(top, 7);
    EXPECT_EQ(bottom, 14);
}

TEST_F(scroller, start_measures_in_the_small_font_and_stop_releases_the_surface) {
    const heap_usage before = heap_in_use();
    // With font 1 current, "A" would measure 18 and the pass would last 54 ticks; 45 is 9 + 36,
    // the small font's width.
    select_font(1);
    scroll_text = "A";
    scroller_start();
    EXPECT_EQ(scroll_duration, 45u);
    EXPECT_EQ(heap_in_use().blocks, before.blocks + 1);
    EXPECT_EQ(scroll_surface().size(), 1152u);
    scroller_start(); // started again without a stop: the first surface is not leaked
    EXPECT_EQ(heap_in_use().blocks, before.blocks + 1);
    scroller_stop();
    EXPECT_EQ(heap_in_use().blocks, before.blocks);
    EXPECT_TRUE(scroll_surface().empty());
}

} // namespace
} // namespace show
