// The show in a 400 × 400 window titled "glowgrid": the 3-D board, its keys, in real time.
#pragma once

#include "views/board_module.h"

namespace glowgrid {

// Opens the window and its OpenGL 3.3 core context and builds the scene. The view waits
// for one window event at most until the next tick is due (then takes all that queued),
// hands its keys to `apply` as commands and draws every frame it is given. Escape, Q and
// closing the window quit. Nothing with a one-line reason when start-up fails; what was
// made is released again.
std::unique_ptr<live_view> open_window_view(void (*apply)(command), std::string& why);

} // namespace glowgrid
