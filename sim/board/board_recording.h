// A recording's pictures: the 3-D board drawn by the same renderer into an offscreen
// OpenGL context, one picture per frame handed on, and written to a frame sink.
#pragma once

#include "board_module/board_module.h"

namespace glowgrid {

// Opens the sink for `file` first (a bad name fails before anything is drawn), then the
// offscreen context of width × height and the scene. Nothing with a one-line reason.
std::unique_ptr<recording_output> open_board_recording(const std::string& file, int width, int height,
                                                       std::string& why);

} // namespace glowgrid
