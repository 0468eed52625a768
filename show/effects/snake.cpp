#include "effects/snake.h"

#include "effects/effect_probes.h"
#include "runtime/panel.h"
#include "runtime/random.h"

#include <algorithm>
#include <cstddef>

namespace show {
namespace {

constexpr snake_cell up{0, -1};
constexpr snake_cell right{1, 0};
constexpr snake_cell down{0, 1};
constexpr snake_cell left{-1, 0};

// Tried in this order when the move toward the food is blocked.
constexpr std::array<snake_cell, 4> fallback_order{up, right, down, left};
static_assert(fallback_order.size() == 4);

// A new game: a vertical snake in the middle of the panel, head up.
constexpr std::array<snake_cell, 4> start_cells{{{12, 12}, {12, 13}, {12, 14}, {12, 15}}};
static_assert(start_cells.size() == 4);

constexpr std::uint32_t max_length = 63;
constexpr std::uint8_t body_level = 32;
constexpr std::uint8_t food_level = 63;

// The snake is the `length` ring cells from `head` forward; set by new_game and snake_step.
constinit std::array<snake_cell, snake_ring_size> body{};
// Ring index of the head, 0 .. 63; a move steps it backward around the ring.
constinit std::size_t head = 0;
// Cells of the snake, 4 .. 63.
constinit std::uint32_t length = 0;
// The food's cell; never on the snake when placed.
constinit snake_cell food{};
// The move the next step makes; set by steer.
constinit snake_cell direction{};

const snake_cell& cell_at(std::uint32_t i) {
    return body[(head + i) % snake_ring_size];
}

snake_cell moved(snake_cell c, snake_cell move) {
    return {static_cast<std::int8_t>(c.x + move.x), static_cast<std::int8_t>(c.y + move.y)};
}

// True when c is on the panel and not on any of the snake's cells, the tail included.
bool is_free(snake_cell c) {
    if (c.x < 0 || c.x >= board_side || c.y < 0 || c.y >= board_side) return false;
    for (std::uint32_t i = 0; i < length; ++i)
        if (cell_at(i) == c) return false;
    return true;
}

// Draws column, then row, again as a pair until the cell is free. The snake covers at
// most 63 of the 576 cells.
void place_food() {
    for (;;) {
        const auto x = static_cast<std::int8_t>(random_below(board_side));
        const auto y = static_cast<std::int8_t>(random_below(board_side));
        food = {x, y};
        if (is_free(food)) return;
    }
}

void new_game();

// Heads for the food, matching the row first, then the column; when that cell is
// blocked takes the first free one of up, right, down, left; when trapped starts over.
void steer() {
    const snake_cell h = cell_at(0);
    snake_cell preferred = left;
    if (h.y < food.y)
        preferred = down;
    else if (h.y > food.y)
        preferred = up;
    else if (h.x < food.x)
        preferred = right;
    if (is_free(moved(h, preferred))) {
        direction = preferred;
        return;
    }
    for (const snake_cell move : fallback_order) {
        if (is_free(moved(h, move))) {
            direction = move;
            return;
        }
    }
    new_game();
}

void new_game() {
    length = static_cast<std::uint32_t>(start_cells.size());
    head = 0;
    std::copy(start_cells.begin(), start_cells.end(), body.begin());
    place_food();
    steer();
}

} // namespace

void snake_start() {
    random_seed_fixed();
    new_game();
}

void snake_step() {
    const snake_cell h = cell_at(0);
    head = (head + snake_ring_size - 1) % snake_ring_size;
    // The old tail drops out because the length stays; steering checked this cell
    // against the snake before the move, so it is free.
    body[head] = moved(h, direction);
    if (body[head] == food) {
        // Placed against the snake after the move, so it may land on the cell the tail
        // has just left, which the growth below takes back into the snake.
        place_food();
        if (length + 1 > max_length) {
            new_game();
            return;
        }
        length += 1;
    }
    steer();
}

void snake_render() {
    panel.fill(0);
    for (std::uint32_t i = 0; i < length; ++i) {
        const snake_cell& c = cell_at(i);
        panel[static_cast<std::size_t>(c.y * board_side + c.x)] = body_level;
    }
    panel[static_cast<std::size_t>(food.y * board_side + food.x)] = food_level;
}

void snake_stop() {}

snake_view snake_status() {
    snake_view view{};
    for (std::uint32_t i = 0; i < length; ++i) view.cells[i] = cell_at(i);
    view.length = length;
    view.food = food;
    view.direction = direction;
    return view;
}

void snake_set_game(std::span<const snake_cell> cells, snake_cell at) {
    const std::size_t n = std::min<std::size_t>(cells.size(), max_length);
    head = 0;
    length = static_cast<std::uint32_t>(n);
    std::copy_n(cells.begin(), n, body.begin());
    food = at;
    steer();
}

} // namespace show
