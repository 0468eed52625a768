// Animated GIF recordings written frame by frame with one fixed palette, in memory that
// does not grow with the recording's length.
#pragma once

#include "recorder/frame_sink.h"

#include <memory>
#include <string>

namespace glowgrid {

// Opens a GIF of width × height at one frame per 42 ms, written to `partial` and renamed
// to `target` by finish. Null with one line in `why` when `partial` cannot be created.
std::unique_ptr<frame_sink> open_gif_sink(const std::string& target, const std::string& partial, int width, int height,
                                          std::string& why);

} // namespace glowgrid
