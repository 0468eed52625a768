// Writing a file so that it is never half written: the bytes go to a temporary file
// next to it, which is renamed over the target only once it is complete.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace imagepak {

// Throws input_error naming `path` when the file cannot be written; the target is then
// left as it was.
void write_file(const std::string& path, std::span<const std::uint8_t> bytes);

} // namespace imagepak
