// Reading a file that a person names (a config file, a map, an id) without trusting it:
// only a regular file is read, and only up to a size the caller gives, so a device
// (/dev/zero), a FIFO or a folder can neither hold the reader up nor fill memory.
#pragma once

#include <cstddef>
#include <string>

namespace glowgrid {

enum class small_file_fault {
    none,
    cannot_open, // open or fstat failed; errno-based text in the reason
    not_regular, // a FIFO, a device, a folder or a socket
    too_large,   // more than the limit, now or while it was being read
    cannot_read, // a read failed
};

struct small_file {
    small_file_fault fault = small_file_fault::none;
    std::string text;   // the whole file when fault is none
    std::string reason; // the system's words for cannot_open and cannot_read
};

// Reads `path` whole when it is a regular file of at most `limit` bytes. Opening never
// waits (a FIFO is opened without blocking, then refused) and no more than limit + 1
// bytes are ever read.
small_file read_small_file(const std::string& path, std::size_t limit);

// What went wrong, for a message that names the file itself: the system's words for a
// file that cannot be opened or read, "not a regular file", or "more than 1 MiB, the
// most a config file may have" (`what` being "a config file", `limit` 1 MiB). Empty
// when nothing did.
std::string small_file_problem(const small_file& file, std::size_t limit, const char* what);

} // namespace glowgrid
