// Digit rain: six strips of 5 to 15 falling digits in four lanes of six columns. After
// 95 ticks the rain speeds up from 16 to 28 sixteenths of a row per tick, stops being
// replenished at tick 108 and drains away while the label ("12.B") drops in, one character
// after the other; from tick 139 on the label stands complete at rows 9 to 13.
// The effect owns the whole panel while its render callback is installed.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace show {

// The closing label: two digits, a dot and a capital letter, zero-terminated; the built-in
// one is compiled from the content file (content/show.toml), an archive's content record
// may give another (programme/show_words.h).
extern const char* label_text;

// The label font's glyph of a character (0 to 9, the dot, A to Z; a small letter as its
// capital): five rows from the top, bit 4 the leftmost column. Blank for any other.
std::array<std::uint8_t, 5> label_glyph(char c);

// Allocates the strip images (2880 bytes) and spawns the six strips, drawing from the
// show's random generator; resets the phases and the label. The lane counter carries on
// from the previous showing.
void digit_rain_start();

// Step callback, once per tick: phase control, the fall of the strips, the label drop.
void digit_rain_step();

// Render callback: writes all 576 bytes of the panel.
void digit_rain_render();

// Releases the strip images. Only after both callbacks have been removed; a second
// call does nothing.
void digit_rain_stop();

// One falling strip: columns 6 * lane .. 6 * lane + 4, top edge at `position` sixteenths
// of a row (top row position >> 4), `height` rows (6 per digit, 30 .. 90).
struct rain_strip {
    std::uint8_t lane;
    std::int16_t position;
    std::uint8_t height;
};

inline constexpr int rain_strip_count = 6;
inline constexpr int rain_image_rows = 96;
inline constexpr int rain_image_width = 5;

} // namespace show
