// The board's constants, the one place that states them for the show, its hosts, the
// tools and the tests: 24 x 24 LEDs, one panel byte each (row-major, byte 24 * row +
// column, row 0 at the top), levels 0 (dark) to 63 (full), and the 42 ms tick that the
// show advances in (one main_step).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace show {

inline constexpr int board_side = 24;           // LEDs per row and per column
inline constexpr std::size_t panel_bytes = 576; // the whole panel, one byte per LED
inline constexpr std::uint8_t top_level = 63;   // the brightest level; 0 is dark
inline constexpr int tick_ms = 42;              // milliseconds of show time per tick

static_assert(panel_bytes == static_cast<std::size_t>(board_side) * board_side);

// One picture of the board, laid out as the panel buffer.
using panel_frame = std::array<std::uint8_t, panel_bytes>;

} // namespace show
