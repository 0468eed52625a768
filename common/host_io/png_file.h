// Writing and reading 8-bit RGB PNG files (rows top to bottom), for stills, frame folders,
// the tools' pictures and the checks that look at them. Files are written through
// output_file: a regular target is replaced only when complete, a device or "-" is
// written straight, and every failed write is reported.
#pragma once

#include "host_io/output_file.h"
#include "host_io/rgb_image.h"

#include <cstdint>
#include <span>
#include <string>

namespace glowgrid {

// A PNG written row by row, for pictures too large to hold in memory at once.
class png_writer {
public:
    png_writer() = default;
    png_writer(const png_writer&) = delete;
    png_writer& operator=(const png_writer&) = delete;
    ~png_writer(); // abandons an unfinished file

    // Opens `path` for a picture of width x height pixels. False with a one-line reason.
    // `tidy` as for output_file::open.
    bool open(const std::string& path, int width, int height, std::string& why, bool tidy = true);
    // Adds the next row: width · 3 bytes, red, green, blue.
    bool write_row(std::span<const std::uint8_t> row, std::string& why);
    // Writes the end of the file and puts it in place; call after the last row.
    bool finish(std::string& why);

    struct state; // the file and libpng's structures, in png_file.cpp

private:
    state* state_ = nullptr;
};

// Writes `image` to `path`; false with a one-line reason when it cannot.
bool write_png(const std::string& path, const rgb_image& image, std::string& why, bool tidy = true);

// Reads an 8-bit (or palette, or grey) PNG into RGB, dropping any alpha.
bool read_png(const char* path, rgb_image& image, std::string& why);

} // namespace glowgrid
