// The two fonts as compiled-in blocks, generated at build time from the text art in
// show/text/fonts/. Layout of a block: a 256-byte map from character code to glyph
// number (0xFF: no glyph), the height as unsigned 32-bit little-endian, then the glyph
// records back to back, each a 32-bit width followed by floor(width * height / 8) + 1
// bitmap bytes (rows top to bottom, most significant bit first, rows not padded).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace show {

inline constexpr std::size_t small_font_size = 2098; // font 0, 14 rows, proportional
inline constexpr std::size_t large_font_size = 9033; // font 1, 33 rows, 18 columns

extern const std::array<std::uint8_t, small_font_size> small_font_block;
extern const std::array<std::uint8_t, large_font_size> large_font_block;

} // namespace show
