#include "host/tick_clock.h"

#include <time.h>

#include <algorithm>
#include <limits>

namespace glowgrid {
namespace {

std::int32_t elapsed_since(const tick_clock& clock, std::uint32_t now) {
    // The unsigned difference is right across a wrap of the counter; read as signed, a
    // clock that seems to run backwards gives a negative time and no steps.
    return static_cast<std::int32_t>(now - clock.last_stepping);
}

} // namespace

std::uint32_t monotonic_ms() { return static_cast<std::uint32_t>(monotonic_us() / 1000u); }

std::uint64_t monotonic_us() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000000u + static_cast<std::uint64_t>(now.tv_nsec) / 1000u;
}

tick_clock start_clock(std::uint32_t now) { return {now, 0, false}; }

void add_skip(tick_clock& clock, std::int32_t ms) {
    const std::int64_t sum = static_cast<std::int64_t>(clock.skip_ms) + ms;
    clock.skip_ms = static_cast<std::int32_t>(std::clamp<std::int64_t>(
        sum, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

std::int64_t take_steps(tick_clock& clock, std::uint32_t now) {
    const std::int32_t elapsed = elapsed_since(clock, now);
    if (elapsed <= tick_ms) return 0;
    const std::int64_t steps = (static_cast<std::int64_t>(clock.skip_ms) + elapsed) / tick_ms;
    clock.last_stepping = now;
    clock.skip_ms = 0;
    return std::max<std::int64_t>(steps, 0);
}

std::uint32_t ms_until_due(const tick_clock& clock, std::uint32_t now) {
    const std::int32_t elapsed = elapsed_since(clock, now);
    if (elapsed > tick_ms) return 0;
    // A clock that has gone backwards waits at most one tick before looking again.
    if (elapsed < 0) return tick_ms + 1;
    return static_cast<std::uint32_t>(tick_ms + 1 - elapsed);
}

std::uint64_t us_until_due(const tick_clock& clock, std::uint64_t now_us) {
    const std::uint32_t ms = ms_until_due(clock, static_cast<std::uint32_t>(now_us / 1000u));
    return ms == 0 ? 0 : std::uint64_t{ms} * 1000u - now_us % 1000u;
}

bool step_and_render(tick_clock& clock, std::uint32_t now, const show_calls& show) {
    const std::int32_t elapsed = elapsed_since(clock, now);
    if (elapsed <= tick_ms) return false;
    if (clock.paused) {
        clock.last_stepping = now;
        return true;
    }
    // A late pass takes every whole tick it missed, then renders once.
    for (std::int64_t n = take_steps(clock, now); n > 0; --n) show.step();
    show.render();
    return true;
}

void toggle_pause(tick_clock& clock) { clock.paused = !clock.paused; }

bool single_step(tick_clock& clock, const show_calls& show) {
    if (!clock.paused) return false;
    show.step();
    show.render();
    return true;
}

} // namespace glowgrid
