// The board in a terminal, in real time: 24 × 24 LEDs drawn as 12 rows of half-block
// characters (the upper half one LED, the lower half the LED below it) in 24-bit colour,
// and a status line under them.
#pragma once

#include "host/frame_consumer.h"
#include "runtime/board.h"

#include <cstdint>
#include <span>
#include <string>

namespace glowgrid {

// Text rows and columns the view needs: the board's 12 rows and 24 cells and the status line.
inline constexpr int terminal_rows_needed = 13;
inline constexpr int terminal_columns_needed = 24;

// The 12 text rows of the board for one panel, each ending in a colour reset and a
// newline; LEDs in their flat colour (red, or blue with the factors swapped).
std::string terminal_board(std::span<const std::uint8_t, show::panel_bytes> panel, float red_factor, float blue_factor);

// One whole screen of the view for a terminal of `columns` × `rows`: the board and the
// status line (for the paused show or the keys), each line cleared to its end and cut
// to the width; or, when the terminal is smaller than the view, one line saying so.
std::string terminal_screen(std::span<const std::uint8_t, show::panel_bytes> panel, float red_factor, float blue_factor,
                            bool paused, int columns, int rows);

// Plays the show in the terminal until Escape, Q, Ctrl-C or a hang-up, then restores the
// terminal. Returns 0, or E_FAIL after one line on standard error when the show cannot
// start. Every frame goes to `outputs` first, then to the terminal. Standard output must
// be a terminal (the caller checks).
int run_terminal(frame_consumer& outputs);

} // namespace glowgrid
