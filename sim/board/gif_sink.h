// Animated GIF recordings written frame by frame with one fixed palette, in memory that
// does not grow with the recording's length.
#pragma once

#include "board/frame_sink.h"

#include <memory>
#include <string>

namespace glowgrid {

// Opens a GIF of width × height at one frame per 42 ms, written through output_file (a
// temporary name renamed to `target` by finish, or a device written straight). Null
// with one line in `why` when it cannot be opened.
std::unique_ptr<frame_sink> open_gif_sink(const std::string& target, int width, int height, std::string& why);

} // namespace glowgrid
