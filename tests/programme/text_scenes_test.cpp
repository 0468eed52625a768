/*
 * Drives text segments tick by tick and checks how long they last, which callbacks they keep
 * installed and what reaches the panel. Scripts take no arguments, so a test leaves its text and
 * style in globals before it restarts the script, then alternates step() and render(). The script
 * sets `finished` once its segment or scene has returned, which ends the loop; the expected length
 * comes from measuring the same text separately.
 */
#include "programme/text_scenes.h"

#include "effects/compositor.h"
#include "programme/text_table.h"
#include "runtime/callbacks.h"
#include "library/lifecycle.h"
#include "runtime/panel.h"
#include "runtime/platform.h"
#include "runtime/random.h"
#include "runtime/script.h"
#include "text/scroller.h"
#include "text/text.h"

#include "support/abandon_script.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

namespace show {
namespace {

// Set by the test scripts when their segment or scene has returned.
bool finished = false;
const char* segment_text = "";
std::size_t segment_style = 0;

// Prints in measuring mode, which needs no pixels and so takes a null target, then reads the width
// print_text leaves in text_width.
std::uint32_t width_of(const char* text) {
    text_target measure{nullptr, 0, 0, measure_only, 0, 63};
    print_text(text, measure);
    return text_width;
}

class text_scenes : public ::testing::Test {
  protected:
    void SetUp() override {
        initialize();
        finished = false;
    }
    // Abandons whatever a test left running, with its callbacks and memory.
    void TearDown() override {
        test_support::abandon_script();
        // Undoes the fixed clock that one test installs, so that it cannot carry over into the
        // next.
        set_tick_source(nullptr);
    }

    // Runs the script tick by tick until it has finished; returns the ticks during which
    // the segment's four callbacks were installed, in their order.
    static std::uint32_t ticks_with_the_segment_installed(std::uint32_t limit) {
        std::uint32_t ticks = 0;
        for (std::uint32_t tick = 1; tick <= limit && !finished; ++tick) {
            step();
            render();
            // The step in which the script returns has already emptied the lists, so it is neither
            // checked nor counted: a segment of width w counts w + 36 ticks and finishes in step w
            // + 37.
            if (finished) break;
            EXPECT_EQ(installed_count(step_list()), 2u) << tick;
            EXPECT_EQ(installed_count(render_list()), 2u) << tick;
            EXPECT_EQ(step_list()[0], &scroller_step) << tick;
            EXPECT_EQ(step_list()[1], &compositor_step) << tick;
            EXPECT_EQ(render_list()[0], &scroller_render) << tick;
            EXPECT_EQ(render_list()[1], &compositor_render) << tick;
            ++ticks;
        }
        return ticks;
    }
};

void segment_script() {
    text_segment(segment_text, segment_style);
    finished = true;
}

TEST_F(text_scenes, a_segment_lasts_width_plus_36_ticks_and_leaves_both_lists_empty) {
    const struct {
        const char* text;
        std::size_t style;
    } table[] = {{"", 0}, {"A", 1}, {text_table[0].text, 2}, {text_table[3].text, 0}};
    for (const auto& row : table) {
        SCOPED_TRACE(row.text);
        finished = false;
        segment_text = row.text;
        segment_style = row.style;
        const heap_usage before = heap_in_use();
        const std::uint32_t expected = width_of(row.text) + 36;
        script_restart(&segment_script);
        EXPECT_EQ(ticks_with_the_segment_installed(20000), expected);
        EXPECT_TRUE(finished);
        EXPECT_EQ(installed_count(step_list()), 0u);
        EXPECT_EQ(installed_count(render_list()), 0u);
        EXPECT_EQ(heap_in_use().blocks, before.blocks);
    }
}

TEST_F(text_scenes, the_panel_shows_the_text_crossing_in_the_chosen_style) {
    segment_text = "Ho";
    segment_style = 2;
    script_restart(&segment_script);
    step();
    render();
    // Tick 1: the text is not in the window yet; style 2's gradient shows on its own.
    EXPECT_EQ(panel[0], 31);
    EXPECT_EQ(panel[12 * 24 + 5], 0);
    EXPECT_EQ(panel[23 * 24 + 23], 31);
    int lit_at_some_tick = 0;
    for (int tick = 2; tick < 40; ++tick) {
        step();
        render();
        // The text is moving, so the best count over ticks 2 to 39 is kept instead of trusting one
        // chosen tick.
        lit_at_some_tick = std::max<int>(lit_at_some_tick, std::count(panel.begin(), panel.end(), 63));
    }
    EXPECT_GT(lit_at_some_tick, 10);
}

// Standing still, it gives the test's own draws and the scene's the same low half when each
// reseeds the generator.
std::uint32_t fixed_clock() {
    return 0x1234ABCDu;
}

void long_text_script() {
    long_text_scene();
    finished = true;
}

TEST_F(text_scenes, long_text_scene_runs_the_drawn_text_in_the_drawn_style) {
    set_tick_source(&fixed_clock);
    for (const std::uint32_t state : {0u, 0x00010000u, 0x7FFF0000u, 0xDEAD0000u, 0x55550000u}) {
        SCOPED_TRACE(state);
        set_random_state(state);
        // Rehearses the scene's two draws in the scene's order, text first and style second; the
        // state is then set back so that the scene repeats them. From state 0 the reseeded draw
        // gives 0x5699 % 340 = 69, which is entry 0, and the next draw gives style 1.
        const std::uint32_t draw = random_below_reseeded(340);
        const std::size_t style = random_below(3);
        const char* text = text_table[text_table_entry(draw)].text;

        set_random_state(state);
        finished = false;
        script_restart(&long_text_script);
        step();
        render();
        // Only the edge gradient lights the top row before the text arrives.
        EXPECT_EQ(panel[0], style == 2 ? 31 : 0);
        // Starts at 1 for the step already made above; the 1 taken off below is the final step, in
        // which the scene only returns.
        std::uint32_t ticks = 1;
        while (!finished && ticks < 20000) {
            step();
            ++ticks;
        }
        EXPECT_TRUE(finished);
        EXPECT_EQ(ticks - 1, width_of(text) + 36);
    }
}

} // namespace
} // namespace show
