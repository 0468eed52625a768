// For the tests and the content preview only: where the effects stand, read from their
// module state, and a snake game set up by hand. The show itself never calls these; they
// live beside the state they read, declared here so the effects' own headers show only
// what the show uses.
#pragma once

#include "effects/digit_rain.h"
#include "effects/name_show.h"
#include "effects/snake.h"

#include <array>
#include <cstdint>
#include <span>

namespace show {

// The digit rain as it stands.
struct digit_rain_view {
    std::array<rain_strip, rain_strip_count> strips;
    // Strip s's image row r, pixel c is images[(s * 96 + r) * 5 + c] (levels); empty
    // while the effect is stopped.
    std::span<const std::uint8_t> images;
    std::uint8_t lane_counter;             // lane of the next spawned strip, 0 .. 3
    std::uint8_t phase;                    // 0 rain, 1 acceleration, 2 finale
    std::uint16_t fall_speed;              // sixteenths of a row per tick
    std::uint8_t label_index;              // label character being dropped, 4 when complete
    std::array<std::int8_t, 8> trail_rows; // panel row of each copy; slot 7 is the brightest
};
digit_rain_view digit_rain_status();

// Where the name presentation stands.
struct name_show_state {
    std::uint32_t letter_count;
    std::uint32_t letter_index;
    std::uint32_t progress;
    std::uint8_t blend;
    const std::uint8_t* letter_frames; // letter_count frames of 576 bytes
};
name_show_state name_show_status();

// The snake game as it stands.
struct snake_view {
    std::array<snake_cell, snake_ring_size> cells; // cells[0] the head .. cells[length - 1] the tail
    std::uint32_t length;                          // 4 .. 63
    snake_cell food;
    snake_cell direction; // the move the next step makes
};
snake_view snake_status();

// Replaces the game by a snake of the given cells (head first; 4 .. 63 cells, each on the
// panel and next to the one before) with the food at `food`, then steers.
void snake_set_game(std::span<const snake_cell> cells, snake_cell food);

} // namespace show
