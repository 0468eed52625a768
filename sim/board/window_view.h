// The show in a window titled "glowgrid", 400 × 400 at first and resizable: the 3-D board
// fitted to it, its keys, a camera the mouse turns and the wheel zooms, in real time.
#pragma once

#include "board_module/board_module.h"

namespace glowgrid {

// Opens the window and its OpenGL 3.3 core context and builds the scene. The view waits
// for one window event at most until the next tick is due (then takes all that queued),
// hands its keys to `apply` as commands and draws every frame it is given. Escape, Q and
// closing the window quit. Its own keys: F11 full screen, O the camera back on its orbit,
// G the display curve (led_level_on_screen); a drag turns the camera and holds it there. Nothing with a one-line reason when start-up fails; what was
// made is released again.
std::unique_ptr<live_view> open_window_view(void (*apply)(command), std::string& why);

} // namespace glowgrid
