// The show's content file: the class label of the digit rain, the four long texts and
// the roster with every person's portrait, written in TOML as UTF-8. read_content reads
// it and checks every rule the show's tables keep; the texts come out in the fonts'
// Windows-1250 bytes, ready to be compiled in.
#pragma once

#include "archive/content_record.h"
#include "imagepak/animation.h"

#include <array>
#include <cstddef>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace content {

// Limits of the roster, its names and the texts, in characters: the show's own, which
// it checks again when it reads the words from an archive.
using show::longest_display_name;
using show::longest_full_name;
using show::longest_text;
using show::most_people;
using show::shortest_display_name;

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

// The broken rules of a content file, each one line "FILE:LINE:COLUMN: what is wrong",
// in the order of the file; what() gives them one per line.
struct content_error : std::runtime_error {
    explicit content_error(const std::string& line) : content_error(std::vector<std::string>{line}) {}
    explicit content_error(std::vector<std::string> lines);
    std::vector<std::string> problems;
};

// Reads and checks the content file, portraits included. Throws content_error with every
// problem found: each character a font lacks, each missing portrait, each broken rule of
// each person. A file that is not UTF-8 or not TOML stops the reading at once.
show_content read_content(const std::filesystem::path& file, const font_repertoire& fonts);

} // namespace content
