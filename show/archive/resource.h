// Lookup of the loaded archive's records by resource path.
#pragma once

#include "archive/record.h"

#include <cstdint>
#include <span>

namespace show {

// What find_resource gives back. When `found` is false the other fields are empty.
struct resource {
    bool found;
    std::uint8_t type;                     // record_folder, record_image or any other value
    std::span<const std::uint8_t> payload; // inside the archive's directory: an image's header,
                                           // a folder's child records, ...
};

// Looks up a zero-terminated path of record names separated by backslashes, from the
// root of the directory down, taking the first record of each name (bytes compared
// exactly). Every component but the last must name a folder. Nothing is cached and
// nothing allocated. A null path, or one looked up before the archive is loaded, is
// not found.
resource find_resource(const char* path);

} // namespace show
