// A file of the fuzz run's own for targets that read files as glowgrid does: each input
// is written to a regular file in a private temporary folder, removed when the run ends.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzz_support {

// The run's folder, made on first use; never destroyed, as removing it at the end of the
// run needs its name.
inline const std::string& fuzz_folder() {
    static const std::string* const folder = [] {
        char name[] = "/tmp/glowgrid-fuzz-XXXXXX";
        if (mkdtemp(name) == nullptr) std::abort();
        auto* made = new std::string(name);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(fuzz_folder(), ignored);
        });
        return made;
    }();
    return *folder;
}

// Writes `size` bytes to `name` in the run's folder; its path.
inline std::string write_fuzz_file(const char* name, const std::uint8_t* data, std::size_t size) {
    const std::string path = fuzz_folder() + "/" + name;
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) std::abort();
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = write(fd, data + done, size - done);
        if (n <= 0) std::abort();
        done += static_cast<std::size_t>(n);
    }
    close(fd);
    return path;
}

} // namespace fuzz_support
