// Reading one input file of a folder tree, within the input limits.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace imagepak {

// The bytes of the regular file at `path` (a symlink is followed). Throws input_error
// naming the file for one that is not regular (a FIFO, a device, a folder: nothing is
// read from it, so nothing waits), larger than largest_input_file, or unreadable.
std::vector<std::uint8_t> read_input_file(const std::string& path);

} // namespace imagepak
