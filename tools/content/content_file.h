// The show's content file: the class label of the digit rain, the four long texts and
// the roster with every person's portrait, written in TOML as UTF-8. read_content reads
// it and checks every rule the show's tables keep; the texts come out in the fonts'
// Windows-1250 bytes, ready to be compiled in.
#pragma once

#include "imagepak/animation.h"

#include <array>
#include <cstddef>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace content {

// Limits of the roster and its names, in characters.
inline constexpr std::size_t most_people = 60;
inline constexpr std::size_t longest_full_name = 40;
inline constexpr std::size_t shortest_display_name = 2; // without the spaces round it
inline constexpr std::size_t longest_display_name = 30;

// The long texts in the order of the show's text table.
inline constexpr std::array<const char*, 4> text_keys = {"heading", "teachers", "more_teachers", "credits"};

// The characters each font has a glyph for, as Unicode code points.
struct font_repertoire {
    std::set<char32_t> small; // running text: full names and the long texts
    std::set<char32_t> large; // the name presentation's letters
};

// Reads the repertoire from the fonts' text art (a "'c' width" line per glyph).
// Throws content_error naming a file that cannot be read.
font_repertoire read_fonts(const std::filesystem::path& small_art, const std::filesystem::path& large_art);

struct person {
    std::string full_name;    // Windows-1250
    std::string display_name; // Windows-1250, capitals, one space before and after
    std::string nickname;     // plain ASCII letters
    std::filesystem::path portrait;
    imagepak::animation frames;
};

struct show_content {
    std::string label;                // "12.B": two digits, a dot, a capital letter
    std::array<std::string, 4> texts; // Windows-1250, in the order of text_keys
    std::vector<person> people;       // in presentation order
};

// A broken rule: "FILE:LINE:COLUMN: what is wrong", one line.
struct content_error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Reads and checks the content file, portraits included. Throws content_error at the
// first problem.
show_content read_content(const std::filesystem::path& file, const font_repertoire& fonts);

} // namespace content
