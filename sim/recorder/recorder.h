// The show recorded without a window: on the show's own clock, one tick per 42 ms of
// show time and one frame per tick, drawn by the same renderer into an offscreen OpenGL
// context, as fast as the machine allows.
#pragma once

#include "opening_length.h"
#include "options.h"

namespace glowgrid {

// Ticks recorded when --seconds is not given: the show's whole opening (digit rain,
// class heading, the roster spelled), as the build measured it.
inline constexpr int default_recording_ticks = show_opening_ticks;

// Records (and/or dumps) as the options say. Returns 0 when everything was written,
// E_FAIL after one line on standard error when something could not be, and 130 after
// Ctrl-C, which keeps what was recorded until then as a complete, shorter recording.
int run_recording(const options& chosen);

} // namespace glowgrid
