// A recording to a sequence file (.fseq): each tick's panel through every layout's
// wiring, curve and colour, exactly as a network output with those parameters sends it,
// the layouts' channels one after the other, as one frame of the sequence.
//
// A frame lasts 43 ms, a tick of real-time play (the player steps once more than 42 ms
// have passed), so a sequence player shows the board at the pace the live outputs do.
#pragma once

#include "recorder/sequence_settings.h"
#include "board_module/board_module.h"

#include <cstdint>
#include <memory>
#include <string>

namespace glowgrid {

inline constexpr int sequence_step_ms = 43;

// Opens `file` for `ticks` frames; `producer` names the program in the file. Reads the
// layouts' map files. Nothing with one line when a map or the file cannot be had.
std::unique_ptr<recording_output> open_sequence_recording(const std::string& file, const sequence_settings& settings,
                                                          std::int64_t ticks, const std::string& producer,
                                                          std::string& why);

} // namespace glowgrid
