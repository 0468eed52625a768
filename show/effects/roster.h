// The people whose names and portraits the roster scenes present, in presentation
// order: 1 to 60 people, every text a zero-terminated Windows-1250 string, as the fonts
// are indexed. The built-in table is compiled from the content file (content/show.toml);
// an archive with a content record replaces it while loaded (programme/show_words.h).
#pragma once

#include <span>

namespace show {

struct roster_entry {
    const char* full_name;    // the name as it is scrolled, mixed case
    const char* display_name; // the name as it is spelled, one space before and after
    const char* anim_name;    // nickname, 2 to 6 plain ASCII letters; also the portrait's resource path
};

extern std::span<const roster_entry> roster;

} // namespace show
