// Writing and reading 8-bit RGB PNG files (rows top to bottom), for stills, frame folders
// and the checks that look at them.
#pragma once

#include "host/rgb_image.h"

#include <string>

namespace glowgrid {

// Writes `image` to `path`; false with a one-line reason when it cannot.
bool write_png(const char* path, const rgb_image& image, std::string& why);

// Reads an 8-bit (or palette, or grey) PNG into RGB, dropping any alpha.
bool read_png(const char* path, rgb_image& image, std::string& why);

} // namespace glowgrid
