// The show as every view plays it: libshowcore.so from glowgrid's folder, bound,
// initialised and rendered once, and the host's copy of its panel.
#pragma once

#include "host/tick_clock.h"

#include "runtime/board.h"

#include <cstdint>
#include <string>

namespace glowgrid {

// Loads and binds the library, asks for the panel's address once, calls main_initialize
// and main_render and takes the first copy (dark: the show starts at the first step).
// False with a one-line reason when the library or an entry point is missing.
bool open_show(std::string& why);

// The show's main_step and main_render, for the tick loop.
show_calls show_entry_points();

// Copies the 576 bytes of the show's panel into the host's copy; call after a render.
void copy_panel();

// The host's copy, which the views draw from.
const show::panel_frame& panel_copy();

// Calls main_destroy and unloads the library; nothing when no show is open.
void close_show();

} // namespace glowgrid
