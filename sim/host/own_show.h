// A show of one's own, played from a content file at run time with no rebuild. glowgrid
// reads and checks the file as the build does (the same reader, the same rules), packs
// its words and portraits into one archive and hands it to the show library through the
// environment variable SHOWCORE_ARCHIVE, which names a private in-memory file of this
// process: the slot. A library opened afterwards plays what the slot holds; an empty
// slot stands for the built-in show.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace glowgrid {

// A content file read and packed: the archive, or every problem, one line each
// ("FILE:LINE:COLUMN: what is wrong").
struct compiled_show {
    std::vector<std::uint8_t> archive;
    std::vector<std::string> problems;
};

// Reads and checks `content_file` with the fonts' glyph lists from the data folder.
compiled_show compile_show(const std::string& content_file);

// Makes the slot and points SHOWCORE_ARCHIVE at it, empty (the built-in show). Call once,
// before any thread is started. False with a one-line reason.
bool make_show_slot(std::string& why);

// Whether make_show_slot has made the slot.
bool have_show_slot();

// Puts `archive` in the slot (empty: the built-in show), for the next library opened.
// False with a one-line reason.
bool fill_show_slot(const std::vector<std::uint8_t>& archive, std::string& why);

// What the slot holds now.
const std::vector<std::uint8_t>& show_in_slot();

} // namespace glowgrid
