// Real-time play with no view at all: the show stepped in 42 ms ticks for the player's
// consumers only, without SDL or OpenGL, on a machine without a display.
#pragma once

namespace glowgrid {

// Plays until SIGINT or SIGTERM (or SIGHUP); returns 0 then, or E_FAIL after one line on
// standard error when the show cannot start.
int run_headless();

} // namespace glowgrid
