// The show recorded without a window: on the show's own clock, one tick per 42 ms of
// show time and one frame per tick, handed by the player to the recording's outputs (the
// pictures, drawn by the board module, and the raw panels), as fast as the machine allows.
#pragma once

#include "recorder/sequence_settings.h"

#include <optional>
#include <string>

namespace glowgrid {

// What a recording needs to know.
struct recording_settings {
    std::string record_file;    // the pictures (.mp4, .webm, .gif, a folder) or a .fseq; empty for none
    sequence_settings sequence; // a .fseq's layout and compression
    std::string dump_file;      // the raw panels, 576 bytes per tick; empty for none
    std::optional<int> ticks;   // ticks of show time; the whole opening when not given
    int width = 400;            // the pictures' size
    int height = 400;
};

// Records (and/or dumps) as `settings` say; without ticks, the whole opening of the
// show in use (measured now). Returns 0 when everything was written, E_FAIL after one
// line on standard error when something could not be, and 130 after Ctrl-C or
// SIGTERM, which keep what was recorded until then as a complete, shorter recording.
int run_recording(const recording_settings& settings);

} // namespace glowgrid
