// The text engine: the two compiled-in fonts, their glyph indexes, the pen and the
// glyph operations that all text drawing goes through. Texts are zero-terminated
// Windows-1250 strings. Font 0 is the small proportional font (14 rows) for running
// text, font 1 the large monospaced one (33 rows, 18 columns) for single big letters.
#pragma once

#include <cstdint>

namespace show {

// A surface glyphs are drawn on. The caller owns the buffer: `width` bytes per row,
// `height` rows, levels 0..63.
struct text_target {
    std::uint8_t* buffer;
    std::uint32_t width;  // columns, also the row stride
    std::uint32_t height; // rows
    std::uint8_t flags;   // measure_only or 0
    std::uint8_t paper;   // level where a glyph bit is clear, or leave_pixel
    std::uint8_t ink;     // level where a glyph bit is set, or leave_pixel
};

// Flags bit 0: glyphs are measured but not drawn; the buffer is never touched.
inline constexpr std::uint8_t measure_only = 1;

// A paper or ink value that leaves the pixel as it is.
inline constexpr std::uint8_t leave_pixel = 0xFF;

// Target column of the left edge and target row of the top edge of the next glyph.
// Only callers move the pen; the glyph operations and print_text leave it in place.
extern std::int32_t pen_x, pen_y;

// Width in columns, spacing included, of the glyph draw_glyph last found (drawn or
// measured). A code without a glyph leaves it unchanged.
extern std::uint32_t glyph_width;

// Width in columns of the string print_text last printed or measured.
extern std::uint32_t text_width;

// Builds the glyph indexes of both fonts and leaves font 0 current. Before it, and
// after text_shutdown, glyph drawing draws and measures nothing.
void text_init();

// Releases the glyph indexes of both fonts.
void text_shutdown();

// Makes font 0 (small) or font 1 (large) current. Whoever selects font 1 selects
// font 0 again when done; the scroller relies on it.
void select_font(int font);

// Draws the code's glyph of the current font with its top-left corner at the pen and
// sets glyph_width. Pixels outside the target are clipped; a code without a glyph
// draws nothing.
void draw_glyph(std::uint8_t code, text_target& target);

// Draws the glyph three times to look raised: ink 63 one pixel up and left, ink 24 one
// pixel down and right, ink 48 at the pen. The pen ends where it started; the target's
// ink is left at 48.
void draw_embossed_glyph(std::uint8_t code, text_target& target);

// Bytes before the terminating zero.
std::uint32_t string_length(const char* text);

// Draws the string from the pen to the right in the current font (or only measures it
// when the target has measure_only), sets text_width and leaves the pen where it was.
// A code without a glyph advances the pen by the width of the glyph found before it.
void print_text(const char* text, text_target& target);

} // namespace show
