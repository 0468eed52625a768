// Show time in whole ticks, the same for every program that plays the show: one tick is
// one main_step, 42 ms of show time.
#pragma once

#include "runtime/board.h"

#include <cmath>
#include <cstdint>

namespace glowgrid {

using show::tick_ms;

// The ticks that `seconds` of show time last: the nearest whole number of ticks, and at
// least one for any time above 0, so `--seconds 1` plays 24 ticks (1.008 s) everywhere.
// Callers check the range (0 and up to what their counter holds) before asking.
inline std::int64_t ticks_for_seconds(double seconds) {
    if (!(seconds > 0)) return 0;
    const auto ticks = static_cast<std::int64_t>(std::llround(seconds * 1000.0 / tick_ms));
    return ticks < 1 ? 1 : ticks;
}

// The show time of `ticks`, in seconds.
inline constexpr double seconds_of_ticks(std::int64_t ticks) { return static_cast<double>(ticks) * tick_ms / 1000.0; }

} // namespace glowgrid
