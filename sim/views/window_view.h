// The show in a 400 × 400 window titled "glowgrid": the 3-D board, the keys, the tick
// loop in real time.
#pragma once

namespace glowgrid {

// Whether this session has a display a window can be shown on (X11 or Wayland, or a
// video driver named in SDL_VIDEODRIVER).
bool display_available();

// Plays the show in the window until Escape or the window is closed; returns 0 then.
// A failed start prints one line on standard error and returns E_FAIL.
int run_window();

} // namespace glowgrid
