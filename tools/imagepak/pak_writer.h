// Writing archives: a tree of records laid out as the show reads it. The directory
// holds the records back to back (a folder's payload is its children), every image
// gets a 17-byte header and its pixel block in the data block, pixel by pixel (all
// frames of pixel 0, then all of pixel 1, ...), blocks one after the other in directory
// order; the data block is stored as one LZW stream.
#pragma once

#include "animation.h"

#include "archive/record.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace imagepak {

struct pak_entry {
    std::uint8_t type;
    std::string name;                // bytes of the record name: no zero byte, no backslash
    std::vector<pak_entry> children; // a folder's records
    animation frames;                // an image's frames
    std::vector<std::uint8_t> payload; // the payload of a record of any other type, as it is
};

// The archive file's bytes for the records of the root. Throws input_error when a name
// holds a zero byte or a backslash, or when the archive outgrows its 32-bit sizes.
std::vector<std::uint8_t> pak_bytes(const std::vector<pak_entry>& root);

// The records for a folder tree: each sub-folder becomes a folder record, each .frames,
// .png or .gif file an image record named by the file name without its extension, in
// byte order of the names. Hidden files are passed over; other files are passed over
// with a note on standard error. Throws input_error naming the file for anything that
// cannot be used, an input beyond the limits in animation.h among it (checked before
// the input is expanded).
std::vector<pak_entry> read_tree(const std::filesystem::path& folder);

} // namespace imagepak
