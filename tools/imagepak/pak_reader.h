// Reading and checking archives, for list, extract and check, through the show's own
// loader (show/archive): its problem lines are collected rather than printed, so a
// person finds out with `imagepak check` exactly what the show will complain about. The
// loader's module state is used for the call and released before it returns, and the
// show's error lines go to standard error again afterwards (set_error_sink(nullptr)).
#pragma once

#include "animation.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace imagepak {

struct pak_record {
    std::uint8_t type;
    std::string name;
    std::string path;                  // names from the root joined by backslashes
    int parent;                        // index of the folder record holding it, -1 at the root
    std::size_t depth;                 // 0 at the root
    std::size_t offset;                // where the record starts in the directory
    std::uint32_t size;                // the whole record's bytes
    std::vector<std::uint8_t> payload; // after the name; empty for a folder (its children follow)
    bool image_ok;                     // an image whose header the show trusts
    std::uint32_t frame_count, width, height, pixel_offset;
};

struct pak_contents {
    bool loaded = false; // the file's header and sizes were sound, so the records below were read
    std::size_t file_size = 0;
    std::uint32_t directory_size = 0, data_size = 0;
    std::vector<pak_record> records;   // the records the show keeps, in directory order
    std::vector<std::uint8_t> data;    // the decoded data block, pixel by pixel as stored
    // One line each, "<file>: <what is wrong>": the show's loader's lines, then what the
    // show passes over in silence: record names with a backslash (no lookup reaches
    // them) or a slash (extract splits paths there), a name that comes second in its
    // folder, and a trusted image the show will not play (no frames, or frames that are
    // not the panel's 576 pixels).
    std::vector<std::string> problems;
};

// Reads an archive from the file's bytes; `file_name` names it in the problems.
pak_contents read_pak(std::span<const std::uint8_t> file, const std::string& file_name);

// Reads the archive file at `path` as the show reads data/images.pak; a file that is
// not regular or cannot be read is one problem.
pak_contents read_pak_file(const std::string& path);

// A record name as a list shows it on one line: bytes outside printable ASCII and the
// backslash as \xNN.
std::string listed_name(const std::string& name);

// The record at `path` (names separated by backslashes or slashes), looked up as the show
// does: the first record of each name, folders on the way. Null when there is none.
const pak_record* find_record(const pak_contents& pak, std::string_view path);

// An image's frames in panel order, levels clamped to 0..63, as the show plays them.
// Throws input_error unless the image is trusted and the show plays it (at least one
// frame of 576 pixels).
animation image_animation(const pak_contents& pak, const pak_record& image);

} // namespace imagepak
