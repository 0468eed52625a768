#include "programme/programme.h"

#include "effects/digit_rain.h"
#include "effects/name_show.h"
#include "programme/text_table.h"
#include "text/scroller.h"
#include "text/text.h"

#include "runtime/callbacks.h"
#include "library/lifecycle.h"
#include "runtime/panel.h"
#include "runtime/platform.h"
#include "runtime/random.h"
#include "runtime/script.h"
#include "support/golden_frames.h"
#include "support/play_to_end.h"
#include "support/poll.h"
#include "support/show_instance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace show {
namespace {

TEST(scene_table, drawn_values_at_the_range_borders) {
    struct {
        std::uint32_t drawn;
        std::size_t scene;
    } const cases[] = {{0, 0}, {79, 0}, {80, 1}, {159, 1}, {160, 2}, {299, 2},
                       {300, 3}, {309, 3}, {310, 4}, {339, 4}};
    for (const auto& c : cases) EXPECT_EQ(scene_for(c.drawn), c.scene) << c.drawn;
}

// A clock that moves on by a millisecond whenever it is read, as a real one does
// between redraws. A clock that stood still could pin a redraw loop on one value.
std::uint32_t fake_now = 0;
std::uint32_t fake_clock() { return fake_now++; }

TEST(scene_table, never_the_same_scene_twice_and_shares_follow_weight_times_complement) {
    set_tick_source(&fake_clock);
    last_scene = 0xFF;
    std::array<int, 5> counts{};
    std::size_t previous = 0xFF;
    constexpr int choices = 200000;
    for (int i = 0; i < choices; ++i) {
        fake_now += 4242; // a scene of about three minutes
        const std::size_t chosen = choose_next_scene();
        ASSERT_NE(chosen, previous);
        EXPECT_EQ(last_scene, chosen);
        previous = chosen;
        ++counts[chosen];
    }
    const double expected[] = {0.253, 0.253, 0.341, 0.040, 0.113};
    for (std::size_t i = 0; i < counts.size(); ++i)
        EXPECT_NEAR(static_cast<double>(counts[i]) / choices, expected[i], 0.01) << "scene " << i;
    set_tick_source(nullptr);
    last_scene = 0xFF;
}

// The opening's order: 198 ticks of digit rain, the class heading scrolled in the
// edge-gradient style for one pass, then the first name spelled.
TEST(show, opens_with_the_rain_then_the_heading_then_the_roster) {
    initialize();
    set_random_state(0);
    script_restart(&show_programme);
    const std::uint32_t heading_ticks = [] {
        text_target measure{nullptr, 0, 0, measure_only, 0, 63};
        select_font(0);
        print_text(text_table[0].text, measure);
        return text_width + 36;
    }();
    struct {
        std::uint32_t tick;
        callback first_step;
        std::size_t installed;
    } const expected[] = {
        {1, &digit_rain_step, 1},
        {198, &digit_rain_step, 1},
        {199, &scroller_step, 2},
        {198 + heading_ticks, &scroller_step, 2},
        {199 + heading_ticks, &name_show_step, 1},
    };
    std::uint32_t tick = 0;
    for (const auto& e : expected) {
        while (tick < e.tick) {
            step();
            ++tick;
        }
        EXPECT_EQ(step_list()[0], e.first_step) << "tick " << e.tick;
        EXPECT_EQ(installed_count(step_list()), e.installed) << "tick " << e.tick;
    }
    EXPECT_EQ(step_list()[1], nullptr);
    script_restart([] {});
    programme_release();
}

// Plays the opening from the generator state a freshly loaded library has; returns its
// length in ticks (until the tick in which the loop would make its first choice).
int opening_ticks() {
    initialize();
    set_random_state(0);
    const int ticks = test_support::play_to_end(&opening, 100000);
    script_restart([] {});
    return ticks < 0 ? -1 : ticks - 1;
}

TEST(show, opening_length_and_its_scenes_leave_the_lists_empty) {
    const int ticks = opening_ticks();
    ASSERT_GT(ticks, 198 + 36);
    std::printf("opening: %d ticks (%.1f s)\n", ticks, ticks * tick_ms / 1000.0); // a figure worth seeing in the log
    EXPECT_EQ(installed_count(step_list()), 0u);
    EXPECT_EQ(installed_count(render_list()), 0u);
}

// Every rendered panel of the opening in a freshly loaded copy of the library.
std::vector<std::uint64_t> fresh_opening(int ticks) {
    test_support::show_instance fresh;
    fresh.initialize();
    std::vector<std::uint64_t> frames;
    for (int tick = 1; tick <= ticks; ++tick) {
        fresh.step();
        fresh.render();
        frames.push_back(test_support::frame_hash({fresh.matrixaddr(), panel_bytes}));
    }
    fresh.destroy();
    return frames;
}

// The opening reads no clock: two fresh copies of the library, started at different
// times, show the same panels tick for tick until the loop's first choice.
TEST(show, the_opening_is_the_same_at_every_start) {
    const int ticks = opening_ticks();
    ASSERT_GT(ticks, 0);
    const std::uint32_t first_start = tick_count();
    const std::vector<std::uint64_t> first = fresh_opening(ticks);
    // The second copy starts at another clock reading altogether.
    ASSERT_TRUE(test_support::poll_until([&] { return tick_count() != first_start; }));
    const std::vector<std::uint64_t> second = fresh_opening(ticks);
    EXPECT_EQ(first, second);
}

} // namespace
} // namespace show
