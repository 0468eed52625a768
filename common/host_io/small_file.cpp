/*
 * Reads a whole regular file of at most `limit` bytes into memory, and words what went wrong when
 * it cannot. read_small_file() records a fault, with the system's reason where there is one, and
 * small_file_problem() turns that into text; both need the same limit for the message to be true.
 */
#include "host_io/small_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace glowgrid {
namespace {

// "1 MiB", "64 KiB", "300 bytes".
std::string size_text(std::size_t bytes) {
    // A larger unit is used only when it divides evenly: 65536 gives "64 KiB", but 1536 stays
    // "1536 bytes".
    if (bytes >= 1024 * 1024 && bytes % (1024 * 1024) == 0) return std::to_string(bytes / (1024 * 1024)) + " MiB";
    if (bytes >= 1024 && bytes % 1024 == 0) return std::to_string(bytes / 1024) + " KiB";
    return std::to_string(bytes) + " bytes";
}

} // namespace

small_file read_small_file(const std::string& path, std::size_t limit) {
    small_file file;
    // O_NONBLOCK: a FIFO without a writer would otherwise hold open() until one comes.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    struct stat info{};
    if (fd < 0 || fstat(fd, &info) != 0) {
        file.fault = small_file_fault::cannot_open;
        // Taken before close(), which may change errno.
        file.reason = std::strerror(errno);
        if (fd >= 0) close(fd);
        return file;
    }
    if (!S_ISREG(info.st_mode)) {
        file.fault = small_file_fault::not_regular;
    } else if (static_cast<std::uint64_t>(info.st_size) > limit) {
        file.fault = small_file_fault::too_large;
    } else {
        // The file may grow between fstat and the reads: one byte past the limit tells.
        file.text.resize(limit + 1);
        std::size_t got = 0;
        // One read may return less than asked, so only 0 means the end. With limit 4 the buffer
        // holds 5: a 4-byte file ends at got = 4, a longer one reaches 5 and is too large.
        while (got < file.text.size()) {
            const ssize_t n = read(fd, file.text.data() + got, file.text.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                file.fault = small_file_fault::cannot_read;
                file.reason = std::strerror(errno);
                break;
            }
            if (n == 0) break;
            got += static_cast<std::size_t>(n);
        }
        if (file.fault == small_file_fault::none && got > limit) file.fault = small_file_fault::too_large;
        // Trims the text to what was read, or to nothing after a fault, so a partial file is not
        // passed on.
        file.text.resize(file.fault == small_file_fault::none ? got : 0);
    }
    close(fd);
    return file;
}

std::string small_file_problem(const small_file& file, std::size_t limit, const char* what) {
    switch (file.fault) {
    case small_file_fault::none: return {};
    case small_file_fault::cannot_open:
    case small_file_fault::cannot_read: return file.reason;
    case small_file_fault::not_regular: return "not a regular file";
    case small_file_fault::too_large: return "more than " + size_text(limit) + ", the most " + what + " may have";
    }
    return {};
}

} // namespace glowgrid
