// The show recorded without a window: on the show's own clock, one tick per 42 ms of
// show time and one frame per tick, handed by the player to the recording's outputs (the
// pictures, drawn by the board module, and the raw panels), as fast as the machine allows.
#pragma once

#include "options/options.h"

namespace glowgrid {

// Records (and/or dumps) as the options say; without --seconds, the whole opening of the
// show with the archive in the working directory (measured now). Returns 0 when
// everything was written, E_FAIL after one line on standard error when something could
// not be, and 130 after Ctrl-C or SIGTERM, which keep what was recorded until then as a
// complete, shorter recording.
int run_recording(const options& chosen);

} // namespace glowgrid
