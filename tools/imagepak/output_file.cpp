#include "output_file.h"

#include "animation.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace imagepak {

void write_file(const std::string& path, std::span<const std::uint8_t> bytes) {
    const std::string temporary = path + ".tmp" + std::to_string(getpid());
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) throw input_error(path + ": cannot be written (" + std::strerror(errno) + ")");
    // Takes the temporary file away again; `error` is the errno of the step that failed.
    const auto fail = [&](int error) {
        unlink(temporary.c_str());
        throw input_error(path + ": cannot be written (" + std::strerror(error) + ")");
    };
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int error = errno;
            close(fd);
            fail(error);
        }
        done += static_cast<std::size_t>(n);
    }
    if (close(fd) != 0) fail(errno);
    if (std::rename(temporary.c_str(), path.c_str()) != 0) fail(errno);
}

} // namespace imagepak
