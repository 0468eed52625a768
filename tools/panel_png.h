// Pictures of panel frames for people to look at: each frame is drawn as a 24 x 24
// board of round LEDs on black, in the pictures' one LED colour curve, and a run of
// frames is laid out in rows on one PNG image.
#pragma once

#include "runtime/board.h"

#include <cstdint>
#include <span>
#include <string>

namespace panel_png {

struct layout {
    int frames_per_row = 8; // frames side by side before the next row of frames starts
    int led_pitch = 12;     // pixels from one LED's centre to the next
    int gap = 12;           // grey pixels between neighbouring frames and round the edge
};

// Writes the frames, left to right and top to bottom, to one RGB PNG at `path` (a file,
// a device or "-" for standard output). The picture is drawn and written one pixel row
// at a time, so memory stays that of the frames and one row. Returns an empty string on
// success, otherwise what went wrong in one line. Levels above 63 are drawn as 63.
std::string write_frames(const std::string& path, std::span<const show::panel_frame> frames, const layout& how = {});

} // namespace panel_png
