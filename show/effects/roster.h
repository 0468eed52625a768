// The class whose members the roster scenes present, one entry per person in
// presentation order (alphabetical by family name, Hungarian order of letters).
// All texts are zero-terminated Windows-1250 strings, as the fonts are indexed.
#pragma once

#include <array>
#include <cstddef>

namespace show {

struct roster_entry {
    const char* full_name;    // family name first, mixed case, two or three words
    const char* display_name; // first two words in capitals, one space before, between and after
    const char* anim_name;    // nickname, plain ASCII letters; also the portrait's resource path
};

inline constexpr std::size_t roster_size = 27;

extern const std::array<roster_entry, roster_size> roster;

} // namespace show
