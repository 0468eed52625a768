// The tick loop's arithmetic with a driven clock: whole 42 ms ticks, the remainder
// dropped, skipped seconds added, the 32-bit counter allowed to wrap.
#include "host/tick_clock.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace glowgrid;

// What the show was asked to do, one letter per call: S a step, R a render.
std::string calls;
void record_step() { calls += 'S'; }
void record_render() { calls += 'R'; }
constexpr show_calls recorder{record_step, record_render};

TEST(tick_clock, steps_whole_ticks_and_drops_the_rest) {
    struct pass_case {
        const char* name;
        std::uint32_t start;
        int skips;          // S presses before the pass
        std::uint32_t elapsed;
        std::string expected; // calls made by the pass
    };
    const pass_case cases[] = {
        {"42 ms: nothing yet", 1000, 0, 42, ""},
        {"43 ms: one step", 1000, 0, 43, "SR"},
        {"84 ms: two steps", 1000, 0, 84, "SSR"},
        {"100 ms: two steps, 16 ms dropped", 1000, 0, 100, "SSR"},
        {"S then 47 ms: 24 steps before one render", 1000, 1, 47, std::string(24, 'S') + "R"},
        {"S twice then 47 ms: 48 steps", 1000, 2, 47, std::string(48, 'S') + "R"},
        {"S then 42 ms: skipped time alone steps nothing", 1000, 1, 42, ""},
        {"wrapping counter: 43 ms across 2^32", 0xFFFFFFF0u, 0, 43, "SR"},
        {"wrapping counter: 100 ms across 2^32", 0xFFFFFFE0u, 0, 100, "SSR"},
    };
    for (const pass_case& c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        tick_clock clock = start_clock(c.start);
        for (int i = 0; i < c.skips; ++i) add_skip(clock, 1000);
        const bool drew = step_and_render(clock, c.start + c.elapsed, recorder);
        EXPECT_EQ(calls, c.expected);
        EXPECT_EQ(drew, !c.expected.empty());
        // A pass that stepped restarts the clock at its own time with nothing skipped.
        if (drew) {
            EXPECT_EQ(clock.last_stepping, c.start + c.elapsed);
            EXPECT_EQ(clock.skip_ms, 0);
        } else {
            EXPECT_EQ(clock.last_stepping, c.start);
        }
    }
}

TEST(tick_clock, remainder_is_dropped_so_the_show_falls_behind) {
    // Passes at 100, 200 and 300 ms: 2 steps each (16 ms lost each time), not 7 in all.
    calls.clear();
    tick_clock clock = start_clock(0);
    for (std::uint32_t now : {100u, 200u, 300u}) step_and_render(clock, now, recorder);
    EXPECT_EQ(calls, "SSRSSRSSR");
}

TEST(tick_clock, waits_until_the_next_tick_is_due) {
    const tick_clock clock = start_clock(5000);
    EXPECT_EQ(ms_until_due(clock, 5000), 43u);
    EXPECT_EQ(ms_until_due(clock, 5042), 1u);
    EXPECT_EQ(ms_until_due(clock, 5043), 0u);
    EXPECT_EQ(ms_until_due(clock, 9000), 0u);
    const tick_clock wrapped = start_clock(0xFFFFFFFFu);
    EXPECT_EQ(ms_until_due(wrapped, 10), 32u);
}

TEST(tick_clock, the_microsecond_wait_ends_as_the_due_millisecond_begins) {
    // Waking there, however late into the millisecond the last stepping was, keeps every
    // tick at 43 ms of the counter.
    const tick_clock clock = start_clock(5000);
    EXPECT_EQ(us_until_due(clock, 5'000'000), 43'000u);
    EXPECT_EQ(us_until_due(clock, 5'000'700), 42'300u);
    EXPECT_EQ(us_until_due(clock, 5'042'999), 1u);
    EXPECT_EQ(us_until_due(clock, 5'043'000), 0u);
    EXPECT_EQ(us_until_due(clock, 9'000'500), 0u);
    // The counter is the 32-bit truncation of the microseconds' milliseconds.
    const tick_clock wrapped = start_clock(0xFFFFFFFFu);
    EXPECT_EQ(us_until_due(wrapped, (std::uint64_t{1} << 32) * 1000 + 10'250), 31'750u);
}

TEST(tick_clock, skipped_time_saturates_instead_of_overflowing) {
    tick_clock clock = start_clock(0);
    clock.skip_ms = 2'147'483'000;
    add_skip(clock, 1000);
    EXPECT_EQ(clock.skip_ms, 2'147'483'647);
    EXPECT_EQ(take_steps(clock, 43), (2'147'483'647LL + 43) / 42);
}

} // namespace

namespace {

using namespace glowgrid;

TEST(tick_clock, pause_keeps_frames_coming_without_steps) {
    calls.clear();
    tick_clock clock = start_clock(0);
    toggle_pause(clock);
    // Paused: a frame every tick (the camera turns), no calls into the show.
    EXPECT_TRUE(step_and_render(clock, 43, recorder));
    EXPECT_FALSE(step_and_render(clock, 80, recorder));
    EXPECT_TRUE(step_and_render(clock, 500, recorder));
    EXPECT_EQ(calls, "");
    // N steps one tick and renders once; S waits for the resumption.
    EXPECT_TRUE(single_step(clock, recorder));
    EXPECT_EQ(calls, "SR");
    add_skip(clock, 1000);
    EXPECT_TRUE(step_and_render(clock, 543, recorder));
    EXPECT_EQ(calls, "SR");
    // Resumed: the paused time is not caught up, the skipped second is.
    toggle_pause(clock);
    EXPECT_TRUE(step_and_render(clock, 590, recorder));
    EXPECT_EQ(calls, "SR" + std::string(24, 'S') + "R");
    // N does nothing while the show runs.
    EXPECT_FALSE(single_step(clock, recorder));
}

} // namespace
