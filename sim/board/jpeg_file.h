// Reading and writing baseline JPEG files as 8-bit RGB pictures (rows top to bottom).
#pragma once

#include "host_io/rgb_image.h"

#include <string>

namespace glowgrid {

// Decodes the JPEG file at `path` (colour or grey) into RGB. A missing file, a file
// that is not a JPEG or one that is cut short gives false and a one-line reason.
bool read_jpeg(const char* path, rgb_image& image, std::string& why);

// Encodes `image` at `quality` (1..100) to `path`; false and a reason when it cannot.
bool write_jpeg(const char* path, const rgb_image& image, int quality, std::string& why);

} // namespace glowgrid
