/*
 * Rectangles are painted into a row-major pixel buffer in memory, which is then streamed to a PNG
 * file one row at a time; LED levels map to reds by a linear ramp.
 */
#include "picture.h"

#include <png.h>

#include <cstdio>

void picture::fill(int x, int y, int w, int h, rgb colour) {
    // Only the start is clamped, so y = -2 with h = 5 paints rows 0 to 2.
    for (int row = y < 0 ? 0 : y; row < y + h && row < height; ++row)
        for (int col = x < 0 ? 0 : x; col < x + w && col < width; ++col)
            pixels[std::size_t(row) * width + col] = colour;
}

bool picture::save(const std::string& path) const {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    // A libpng error in any later call jumps back here, so this branch cleans up for them too;
    // png, info and file must stay unchanged after setjmp.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        std::fprintf(stderr, "libpng failed on %s\n", path.c_str());
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int row = 0; row < height; ++row) {
        const auto* line = reinterpret_cast<const png_byte*>(&pixels[std::size_t(row) * width]);
        png_write_row(png, line);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Closing flushes buffered bytes, so a full disk may only show here.
    return std::fclose(file) == 0;
}

rgb led_colour(std::uint8_t level) {
    // Unclamped, level 64 would give red 258, which wraps to 2.
    const int l = level > 63 ? 63 : level;
    // A dark LED still shows faintly, as an unlit diode does on a real board.
    return {static_cast<std::uint8_t>(28 + l * 227 / 63), static_cast<std::uint8_t>(8 + l * 60 / 63),
            static_cast<std::uint8_t>(8 + l * 40 / 63)};
}
