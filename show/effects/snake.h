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

// The game as it stands, for checks, tests and tools.
struct snake_view {
    std::array<snake_cell, snake_ring_size> cells; // cells[0] the head .. cells[length - 1] the tail
    std::uint32_t length;                          // 4 .. 63
    snake_cell food;
    snake_cell direction; // the move the next step makes
};
snake_view snake_status();

// Replaces the game by a snake of the given cells (head first; 4 .. 63 cells, each on the
// panel and next to the one before) with the food at `food`, then steers. For tests.
void snake_set_game(std::span<const snake_cell> cells, snake_cell food);

} // namespace show
