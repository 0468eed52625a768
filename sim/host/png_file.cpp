/*
 * Moves RGB pictures between memory and PNG files through libpng's simplified API, whose png_image
 * carries the size, the format and the error text. Rows are tightly packed in both directions, so
 * the stride is width * 3 bytes.
 */
#include "host/png_file.h"

#include <cerrno>
#include <cstring>

#include <png.h>

namespace glowgrid {

bool write_png(const char* path, const rgb_image& image, std::string& why) {
    png_image out{};
    out.version = PNG_IMAGE_VERSION;
    out.width = static_cast<png_uint_32>(image.width);
    out.height = static_cast<png_uint_32>(image.height);
    out.format = PNG_FORMAT_RGB;
    if (png_image_write_to_file(&out, path, 0, image.pixels.data(), image.width * 3, nullptr) == 0) {
        why = std::string("cannot write ") + path + ": " + out.message;
        png_image_free(&out);
        return false;
    }
    return true;
}

bool read_png(const char* path, rgb_image& image, std::string& why) {
    png_image in{};
    in.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&in, path) == 0) {
        why = std::string("cannot read ") + path + ": " + in.message;
        return false;
    }
    in.format = PNG_FORMAT_RGB;
    image.width = static_cast<int>(in.width);
    image.height = static_cast<int>(in.height);
    // The format has to be set by now, because PNG_IMAGE_SIZE derives the byte count from it: 4 x
    // 2 pixels give 24.
    image.pixels.assign(PNG_IMAGE_SIZE(in), 0);
    if (png_image_finish_read(&in, nullptr, image.pixels.data(), image.width * 3, nullptr) == 0) {
        why = std::string("cannot read ") + path + ": " + in.message;
        png_image_free(&in);
        // The buffer may be half filled, so the caller gets an empty image.
        image = {};
        return false;
    }
    return true;
}

} // namespace glowgrid
