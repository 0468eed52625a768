// Writing one of imagepak's outputs (an archive, an extracted image) so that what stands
// at the path is never damaged: a file is replaced only once the new one is complete, a
// symlink's file is replaced and the link kept, a device or "-" is written straight.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

namespace imagepak {

// An output that cannot be written; the message names the file and the reason.
struct output_error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Throws output_error when the file cannot be written; a replaced file is then left as
// it was.
void write_file(const std::string& path, std::span<const std::uint8_t> bytes);

} // namespace imagepak
