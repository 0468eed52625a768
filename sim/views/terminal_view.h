// The board in a terminal, in real time: 24 × 24 LEDs drawn as 12 rows of half-block
// characters (the upper half one LED, the lower half the LED below it) in 24-bit colour.
#pragma once

#include "runtime/board.h"

#include <cstdint>
#include <span>
#include <string>

namespace glowgrid {

// The 12 text rows of the board for one panel, each ending in a colour reset and a
// newline; LEDs in their flat colour (red, or blue with the factors swapped).
std::string terminal_board(std::span<const std::uint8_t, show::panel_bytes> panel, float red_factor, float blue_factor);

// Plays the show in the terminal until Escape, Q or Ctrl-C, then restores the terminal.
// Returns 0, or E_FAIL after one line on standard error when the show cannot start.
int run_terminal();

} // namespace glowgrid
