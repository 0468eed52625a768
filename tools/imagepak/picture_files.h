// PNG strips and animated GIFs, through libpng and giflib. Colour and grey map to levels
// 0..63 by luminance (0.299 R + 0.587 G + 0.114 B, over black where transparent).
#pragma once

#include "animation.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace imagepak {

// A PNG 24 pixels wide whose height is a multiple of 24: frame f is rows 24 f to
// 24 f + 23, one tick each, at most most_frames of them. `file` is the file's bytes,
// `path` names it in the input_error.
animation read_png_strip(std::span<const std::uint8_t> file, const std::string& path);
animation read_png_strip(const std::string& path); // read with read_input_file

// An animated GIF of a 24 x 24 screen. Frames are composed as a viewer shows them
// (frame rectangles, transparency, disposal); a frame lasts its delay in ticks of 42 ms,
// rounded, at least one, and all together at most most_frames.
animation read_gif(std::span<const std::uint8_t> file, const std::string& path);
animation read_gif(const std::string& path); // read with read_input_file

// The animation as a grey PNG strip, levels spread over 0..255; read_png_strip gives it
// back exactly.
std::vector<std::uint8_t> png_strip_bytes(const animation& frames);

// The animation as a looping GIF with 64 greys, equal frames in a row merged into one
// with a longer delay; read_gif gives it back exactly.
std::vector<std::uint8_t> gif_bytes(const animation& frames);

// Level 0..63 of a colour with alpha, each channel 0..255.
std::uint8_t level_of(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a);

} // namespace imagepak
