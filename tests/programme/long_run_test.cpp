// The whole show headless for a million ticks, with the clock moving on as a host's
// would: no LED ever above 63, both lists empty between scenes, and no heap growth.
#include "programme/programme.h"

#include "runtime/callbacks.h"
#include "library/lifecycle.h"
#include "runtime/panel.h"
#include "runtime/platform.h"
#include "runtime/script.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>

namespace show {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr int total_ticks = 250000; // instrumented code runs several times slower
#else
constexpr int total_ticks = 1000000;
#endif

std::uint32_t fake_now = 0;
std::uint32_t fake_clock() { return fake_now; }

// Scene boundaries as the script passes them, with what was installed and allocated.
int scenes_played = 0;
int boundaries_with_callbacks = 0;
std::array<int, 5> plays{};
heap_usage first_boundary{}, largest{}, last{};

// The show programme, observed at every scene boundary.
void observed_show() {
    opening();
    for (;;) {
        const heap_usage now = heap_in_use();
        if (installed_count(step_list()) != 0 || installed_count(render_list()) != 0) ++boundaries_with_callbacks;
        if (scenes_played == 0) first_boundary = now;
        largest.blocks = std::max(largest.blocks, now.blocks);
        largest.bytes = std::max(largest.bytes, now.bytes);
        last = now;
        ++scenes_played;
        play_next_scene();
        ++plays[last_scene];
    }
}

TEST(long_run, a_million_ticks_stay_in_range_with_flat_memory) {
    set_tick_source(&fake_clock);
    initialize();
    script_restart(&observed_show);
    int over_63 = 0;
    for (int tick = 0; tick < total_ticks; ++tick) {
        fake_now += tick_ms;
        step();
        render();
        over_63 += static_cast<int>(std::count_if(panel.begin(), panel.end(), [](std::uint8_t v) { return v > top_level; }));
    }
    std::printf("%d ticks, %d scenes after the opening: roster spelled %d, roster scrolled %d, text %d, snake %d, "
                "rain %d\n",
                total_ticks, scenes_played - 1, plays[0], plays[1], plays[2], plays[3], plays[4]);
    std::printf("heap at the first boundary %zu blocks / %zu bytes, at the last %zu / %zu, largest %zu / %zu\n",
                first_boundary.blocks, first_boundary.bytes, last.blocks, last.bytes, largest.blocks, largest.bytes);
    EXPECT_EQ(over_63, 0);
    EXPECT_EQ(boundaries_with_callbacks, 0);
    EXPECT_GT(scenes_played, 20);
    // Only the name presentation keeps a block across scenes (its letter frames, one
    // per character of the last name spelled): the count never grows, the bytes stay
    // within one frame set of the longest name.
    EXPECT_EQ(last.blocks, first_boundary.blocks);
    EXPECT_EQ(largest.blocks, first_boundary.blocks);
    EXPECT_LE(largest.bytes, first_boundary.bytes + 18 * 576);
    script_restart([] {});
    set_tick_source(nullptr);
}

} // namespace
} // namespace show
