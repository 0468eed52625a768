// The board in a terminal, in real time: 24 × 24 LEDs drawn in half-block characters in
// 24-bit colour (each cell's upper half one square of the picture, its lower half the one
// below), scaled by whole cells to fill the terminal and centred in it, with the line of
// keys under it.
#pragma once

#include "board_module/board_module.h"
#include "runtime/board.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace glowgrid {

// Text rows and columns the view needs: the board's 12 rows and 24 cells and the key line.
inline constexpr int terminal_rows_needed = 13;
inline constexpr int terminal_columns_needed = 24;

// How many cells across each LED takes in a terminal of `columns` × `rows` (and half as
// many rows): the largest whole number at which the board, 24·scale cells by 12·scale
// rows, and the key line under it fit; 0 when the terminal is smaller than the view.
int terminal_scale(int columns, int rows);

// One whole screen of the view for a terminal of `columns` × `rows`, drawn from its top
// left: the board at terminal_scale, LEDs in their flat colour (red, or blue with the
// factors swapped), centred with the key line (for the paused show or the running one)
// under it, every line cleared before it is drawn; or, when the terminal is smaller than
// the view, one line saying so.
std::string terminal_screen(std::span<const std::uint8_t, show::panel_bytes> panel, float red_factor, float blue_factor,
                            bool paused, int columns, int rows);

// The view that plays the show in the terminal until Escape, Q, Ctrl-C or a hang-up:
// it takes the terminal as it is made and restores it as it goes. A resize (SIGWINCH)
// draws the last frame again at the new size at once; F11, when the terminal passes it
// on, asks the terminal to go full screen. Standard output must be a terminal (the
// caller checks).
std::unique_ptr<live_view> open_terminal_view();

} // namespace glowgrid
