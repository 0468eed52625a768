/*
 * Writes RGB PNG files through libpng into an output_file, and reads them with libpng's simplified
 * interface. png_writer keeps its file, libpng's structures and the error text in one heap state,
 * which open() makes, write_row() feeds and finish() commits. An error in libpng jumps back into
 * begin(), row() or end(), which return false; the public method then copies the reason out and
 * releases the state. After a false return, open() must therefore come before any other write.
 */
#include "host_io/png_file.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstring>

namespace glowgrid {

// libpng reports errors by longjmp; everything that must survive one lives here, and the
// routines that call libpng hold no objects with destructors of their own.
struct png_writer::state {
    output_file file;
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::string error; // set by the write callback, or by libpng's error handler
    int rows_left = 0;
};

namespace {

void write_bytes(png_structp png, png_bytep data, png_size_t length) {
    auto* s = static_cast<png_writer::state*>(png_get_io_ptr(png));
    // The file's own reason is already in s->error when png_error jumps away, and on_error keeps
    // it over this general text.
    if (!s->file.write({data, length}, s->error)) png_error(png, "write failed");
}

// Given to libpng because its default flush would treat the state pointer as a stdio FILE.
void flush_nothing(png_structp) {}

void on_error(png_structp png, png_const_charp message) {
    auto* s = static_cast<png_writer::state*>(png_get_error_ptr(png));
    if (s->error.empty()) s->error = "cannot write " + s->file.target() + ": " + message;
    // An error handler must not return to libpng. The temporary strings above are gone by now, so
    // the jump skips no destructor.
    png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

// Starts the file: header and settings. False (error set) on a libpng failure.
bool begin(png_writer::state& s, int width, int height) {
    if (setjmp(png_jmpbuf(s.png))) return false;
    png_set_write_fn(s.png, &s, write_bytes, flush_nothing);
    // Pictures of LEDs repeat row after row: the fastest compression, with each row
    // taken against the one above, keeps large ones quick and still small.
    png_set_compression_level(s.png, 1);
    png_set_filter(s.png, 0, PNG_FILTER_UP);
    png_set_IHDR(s.png, s.info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(s.png, s.info);
    return true;
}

bool row(png_writer::state& s, const std::uint8_t* data) {
    // The jump target is set anew in each helper, since the one begin() set died when begin()
    // returned.
    if (setjmp(png_jmpbuf(s.png))) return false;
    png_write_row(s.png, data);
    return true;
}

bool end(png_writer::state& s) {
    if (setjmp(png_jmpbuf(s.png))) return false;
    png_write_end(s.png, nullptr);
    return true;
}

void release(png_writer::state*& s) {
    if (s == nullptr) return;
    if (s->png != nullptr) png_destroy_write_struct(&s->png, &s->info);
    // Deleting the state destroys its output_file, which removes a temporary file that was not
    // committed.
    delete s;
    s = nullptr;
}

} // namespace

png_writer::~png_writer() { release(state_); }

bool png_writer::open(const std::string& path, int width, int height, std::string& why, bool tidy) {
    release(state_);
    // Checked before the file is opened, so a refused size creates nothing; 1 and 1000000 both
    // pass.
    if (width < 1 || height < 1 || width > 1000000 || height > 1000000) {
        why = "cannot write " + path + ": a picture of " + std::to_string(width) + " x " + std::to_string(height) +
              " pixels is outside what a PNG file holds";
        return false;
    }
    state_ = new state;
    state_->rows_left = height;
    if (!state_->file.open(path, why, tidy)) {
        release(state_);
        return false;
    }
    state_->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, state_, on_error, on_warning);
    if (state_->png != nullptr) state_->info = png_create_info_struct(state_->png);
    // info also stays null when png could not be made, so this one test covers both before begin()
    // uses them.
    if (state_->info == nullptr || !begin(*state_, width, height)) {
        why = state_->error.empty() ? "cannot write " + path + ": libpng cannot start" : state_->error;
        release(state_);
        return false;
    }
    return true;
}

bool png_writer::write_row(std::span<const std::uint8_t> data, std::string& why) {
    // Counts down before libpng is called: with height 2 the calls see 2, then 1, and a third sees
    // 0 and is refused.
    if (state_->rows_left-- <= 0 || !row(*state_, data.data())) {
        why = state_->error.empty() ? "cannot write " + state_->file.target() + ": too many rows" : state_->error;
        release(state_);
        return false;
    }
    return true;
}

bool png_writer::finish(std::string& why) {
    if (state_->rows_left != 0 || !end(*state_)) {
        why = state_->error.empty() ? "cannot write " + state_->file.target() + ": rows missing" : state_->error;
        release(state_);
        return false;
    }
    // The commit must come before release(), which would otherwise abandon the finished file.
    const bool ok = state_->file.commit(why);
    release(state_);
    return ok;
}

bool write_png(const std::string& path, const rgb_image& image, std::string& why, bool tidy) {
    png_writer out;
    if (!out.open(path, image.width, image.height, why, tidy)) return false;
    const std::size_t stride = static_cast<std::size_t>(image.width) * 3;
    for (int y = 0; y < image.height; ++y)
        if (!out.write_row({image.pixels.data() + stride * static_cast<std::size_t>(y), stride}, why)) return false;
    return out.finish(why);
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
    // With no background given below, libpng lays transparent pixels over what the buffer holds,
    // so the zero fill puts black behind them.
    image.pixels.assign(PNG_IMAGE_SIZE(in), 0);
    if (png_image_finish_read(&in, nullptr, image.pixels.data(), image.width * 3, nullptr) == 0) {
        why = std::string("cannot read ") + path + ": " + in.message;
        png_image_free(&in);
        // A failed decode may have filled some rows, so the caller gets an empty picture instead
        // of a partial one.
        image = {};
        return false;
    }
    return true;
}

} // namespace glowgrid
