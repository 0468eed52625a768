// Pictures of panel frames for people to look at: each frame is drawn as a 24 x 24
// board of round LEDs on black, in the pictures' one LED colour curve or as the 3-D
// board shows them, and a run of frames is laid out in rows on one PNG image.
#pragma once

#include "runtime/board.h"

#include <cstdint>
#include <span>
#include <string>

namespace panel_png {

// How an LED shows its level. `picture`: the pictures' colour curve, which keeps
// neighbouring levels apart, on discs that fill most of the pitch. `board`: as the 3-D
// board shows it, in the board's proportions: a small body of 0.25 + v·3/256 of full
// red, so dark and middle levels lie close together, and from level 49 on a glow over
// it and round it (see host/picture_colour.h).
enum class led_look : std::uint8_t { picture, board };

struct layout {
    int frames_per_row = 8; // frames side by side before the next row of frames starts
    int led_pitch = 12;     // pixels from one LED's centre to the next
    int gap = 12;           // grey pixels between neighbouring frames and round the edge
    led_look look = led_look::picture;
};

// Writes the frames, left to right and top to bottom, to one RGB PNG at `path` (a file,
// a device or "-" for standard output). The picture is drawn and written one pixel row
// at a time, so memory stays that of the frames and one row. Returns an empty string on
// success, otherwise what went wrong in one line. Levels above 63 are drawn as 63.
std::string write_frames(const std::string& path, std::span<const show::panel_frame> frames, const layout& how = {});

} // namespace panel_png
