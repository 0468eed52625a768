#include "input_file.h"

#include "animation.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace imagepak {

std::vector<std::uint8_t> read_input_file(const std::string& path) {
    // Without O_NONBLOCK, opening a FIFO would wait for a writer before fstat could refuse it.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) throw input_error(path + ": cannot be read (" + std::strerror(errno) + ")");
    const auto fail = [&](const std::string& what) {
        close(fd);
        throw input_error(path + ": " + what);
    };
    struct stat info{};
    if (fstat(fd, &info) != 0) fail(std::string("cannot be read (") + std::strerror(errno) + ")");
    if (!S_ISREG(info.st_mode)) fail("not a regular file");
    if (static_cast<std::uintmax_t>(info.st_size) > largest_input_file)
        fail("file of " + std::to_string(info.st_size) + " bytes; an input file may have at most " +
             std::to_string(largest_input_file) + " bytes");
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(info.st_size));
    // A file that shrinks while it is read gives what it still has; one that grows, its size at opening.
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fail(std::string("cannot be read (") + std::strerror(errno) + ")");
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    close(fd);
    bytes.resize(done);
    return bytes;
}

} // namespace imagepak
