// The simulator's time keeping in whole ticks of 42 ms. The millisecond counter is
// CLOCK_MONOTONIC in whole milliseconds truncated to 32 bits, as the show library's own;
// all arithmetic here takes the time as an argument, so tests can drive it.
#pragma once

#include "show_binding/show_time.h"

#include <cstdint>

namespace glowgrid {

// When the show was last stepped, how many skipped milliseconds wait to be added, and
// whether the show is paused.
struct tick_clock {
    std::uint32_t last_stepping; // counter value of the last stepping (or paused frame)
    std::int32_t skip_ms;        // added to the elapsed time at the next stepping (S adds 1000)
    bool paused;                 // set and cleared by P; no steps while set
};

// Milliseconds of CLOCK_MONOTONIC, truncated to 32 bits.
std::uint32_t monotonic_ms();

// Microseconds of CLOCK_MONOTONIC; monotonic_ms() is its whole milliseconds.
std::uint64_t monotonic_us();

// A running clock whose last stepping is `now`, with nothing skipped.
tick_clock start_clock(std::uint32_t now);

// Adds `ms` to the skipped time, saturating instead of overflowing.
void add_skip(tick_clock& clock, std::int32_t ms);

// The number of steps due at `now`: 0 while at most 42 ms have passed since the last
// stepping (elapsed is the 32-bit difference read as signed, so the counter may wrap);
// otherwise (skip + elapsed) / 42, and the clock restarts at `now` with nothing skipped,
// dropping the part of a tick that is left over.
std::int64_t take_steps(tick_clock& clock, std::uint32_t now);

// Milliseconds from `now` until a stepping is due (0 when it is due already), so the
// host can wait for events no longer than that.
std::uint32_t ms_until_due(const tick_clock& clock, std::uint32_t now);

// The same wait in microseconds from `now_us`, to the start of the millisecond in which
// the stepping is due. A host that waits whole milliseconds from a truncated counter
// wakes later into that millisecond each tick, by its wake-up latency, until a tick
// takes 44 ms: ticks then run slower than 43 ms and the show falls behind the clock.
std::uint64_t us_until_due(const tick_clock& clock, std::uint64_t now_us);

// The show library's stepping and rendering entry points, as the tick loop calls them.
struct show_calls {
    void (*step)();
    void (*render)();
};

// One stepping at `now`: when steps are due, calls step that many times, then render
// once, and returns true (the host then copies the panel and draws). Otherwise returns
// false and calls nothing. While paused, a frame is still due every tick (the camera
// keeps turning) but nothing is called and skipped time waits for the resumption.
bool step_and_render(tick_clock& clock, std::uint32_t now, const show_calls& show);

// P: pauses or resumes. The first stepping after resuming counts from the last paused
// frame, so the paused time is not caught up.
void toggle_pause(tick_clock& clock);

// N: while paused, one step and one render, returning true (the host copies and draws);
// while running, nothing and false.
bool single_step(tick_clock& clock, const show_calls& show);

} // namespace glowgrid
