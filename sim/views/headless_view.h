// Real-time play with no view at all: the show stepped in 42 ms ticks for the player's
// consumers only, without SDL or OpenGL, on a machine without a display.
#pragma once

#include "host/frame_consumer.h"

namespace glowgrid {

// Plays until SIGINT or SIGTERM (or SIGHUP), handing every frame to `outputs`; returns 0
// then, or E_FAIL after one line on standard error when the show cannot start.
int run_headless(frame_consumer& outputs);

} // namespace glowgrid
