// The four long texts the long-text scene picks from, with the ranges of a draw of
// 0..339 that select them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace show {

struct text_entry {
    const char* text;   // zero-terminated Windows-1250
    std::uint32_t low;  // first draw that selects it
    std::uint32_t high; // last draw that selects it
};

// The built-in texts, compiled from the content file (content/show.toml).
extern const char class_heading[];
extern const char teachers_text[];
extern const char more_teachers_text[];
extern const char credits_text[];

// Draws run from 0 to text_table_range - 1.
inline constexpr std::uint32_t text_table_range = 340;

// 0 the class heading (also the opening's text), 1 the teachers, 2 more teachers,
// 3 the credits. Weights 100, 100, 100 and 40 of 340.
inline constexpr std::array<text_entry, 4> builtin_text_table{{
    {class_heading, 0, 99},
    {teachers_text, 100, 199},
    {more_teachers_text, 200, 299},
    {credits_text, 300, 339},
}};

// The table in use: the built-in one, or the same ranges with the texts of an archive's
// content record (programme/show_words.h).
extern std::array<text_entry, 4> text_table;

// The first entry whose range holds the draw (0 .. 339).
std::size_t text_table_entry(std::uint32_t draw);

} // namespace show
