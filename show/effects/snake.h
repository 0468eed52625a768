// The self-playing snake game: a dim snake crawls one cell per tick toward one bright
// food LED, grows by a cell per food and starts over when trapped or when it eats at 63
// cells. Its start sets the random generator to the fixed seed, so every showing plays
// the same game. The effect owns the whole panel while its render callback is installed.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace show {

// Sets the random generator to its fixed seed and starts a new game. Allocates nothing.
void snake_start();

// Step callback, once per tick: moves the snake a cell, lets it eat, steers.
void snake_step();

// Render callback: writes all 576 bytes of the panel; body at level 32, food at 63.
void snake_render();

// Does nothing; the game keeps no memory of its own.
void snake_stop();

// A panel cell (column x, row y), or a move (dx, dy) of one cell.
struct snake_cell {
    std::int8_t x;
    std::int8_t y;
    friend bool operator==(const snake_cell&, const snake_cell&) = default;
};

inline constexpr std::size_t snake_ring_size = 64;

} // namespace show
