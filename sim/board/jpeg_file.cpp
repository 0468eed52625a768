// libjpeg reports errors through a callback that must not return; ours jumps back to the
// routine that started the work, which only holds plain values between the jump and the
// cleanup (nothing with a destructor is created after setjmp).
#include "board/jpeg_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

namespace glowgrid {
namespace {

struct error_trap {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void on_error(j_common_ptr info) {
    auto* trap = reinterpret_cast<error_trap*>(info->err);
    (*info->err->format_message)(info, trap->message);
    std::longjmp(trap->jump, 1);
}

// Warnings (a damaged or short stream that libjpeg still reads to the end) are counted,
// not printed: the caller turns them into its one failure line.
void on_message(j_common_ptr info, int level) {
    if (level < 0) info->err->num_warnings += 1;
}

struct file_closer {
    std::FILE* file;
    ~file_closer() {
        if (file != nullptr) std::fclose(file);
    }
};

// Decodes into `image`; returns 0 on success or 1 after a libjpeg error (message in trap).
int decode(std::FILE* file, rgb_image& image, error_trap& trap, bool& truncated) {
    jpeg_decompress_struct info{};
    info.err = jpeg_std_error(&trap.manager);
    trap.manager.error_exit = on_error;
    trap.manager.emit_message = on_message;
    if (setjmp(trap.jump) != 0) {
        jpeg_destroy_decompress(&info);
        return 1;
    }
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    image.width = static_cast<int>(info.output_width);
    image.height = static_cast<int>(info.output_height);
    image.pixels.assign(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 3, 0);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = image.pixels.data() + static_cast<std::size_t>(info.output_scanline) * image.width * 3;
        jpeg_read_scanlines(&info, &row, 1);
    }
    // libjpeg pads a stream that ends early with grey and says so with a warning.
    truncated = info.err->num_warnings > 0;
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return 0;
}

int encode(std::FILE* file, const rgb_image& image, int quality, error_trap& trap) {
    jpeg_compress_struct info{};
    info.err = jpeg_std_error(&trap.manager);
    trap.manager.error_exit = on_error;
    if (setjmp(trap.jump) != 0) {
        jpeg_destroy_compress(&info);
        return 1;
    }
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = static_cast<JDIMENSION>(image.width);
    info.image_height = static_cast<JDIMENSION>(image.height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        auto* row = const_cast<JSAMPROW>(image.pixels.data() + static_cast<std::size_t>(info.next_scanline) *
                                                                   image.width * 3);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return 0;
}

} // namespace

bool read_jpeg(const char* path, rgb_image& image, std::string& why) {
    // Only a regular file is read: libjpeg would take a folder for an empty file, and
    // opening a FIFO without O_NONBLOCK would wait for a writer.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat info{};
    const int error = fd < 0 ? errno : fstat(fd, &info) != 0 ? errno : S_ISDIR(info.st_mode) ? EISDIR : 0;
    if (error != 0 || !S_ISREG(info.st_mode)) {
        why = std::string("cannot open ") + path + ": " + (error != 0 ? std::strerror(error) : "not a regular file");
        if (fd >= 0) close(fd);
        return false;
    }
    file_closer file{fdopen(fd, "rb")};
    if (file.file == nullptr) {
        why = std::string("cannot open ") + path + ": " + std::strerror(errno);
        close(fd);
        return false;
    }
    error_trap trap{};
    bool truncated = false;
    if (decode(file.file, image, trap, truncated) != 0) {
        why = std::string("cannot decode ") + path + ": " + trap.message;
        image = {};
        return false;
    }
    if (truncated) {
        why = std::string("cannot decode ") + path + ": the picture data is incomplete or damaged";
        image = {};
        return false;
    }
    return true;
}

bool write_jpeg(const char* path, const rgb_image& image, int quality, std::string& why) {
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) {
        why = std::string("cannot create ") + path + ": " + std::strerror(errno);
        return false;
    }
    error_trap trap{};
    const int failed = encode(file, image, quality, trap);
    const bool closed = std::fclose(file) == 0;
    if (failed != 0 || !closed) {
        why = std::string("cannot write ") + path + ": " + (failed != 0 ? trap.message : std::strerror(errno));
        return false;
    }
    return true;
}

} // namespace glowgrid
