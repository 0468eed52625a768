/*
 * Plays the snake game through its start, step, render and stop calls and through snake_set_game,
 * which lays out a chosen position. Results are read from snake_status or from the panel. The
 * direction in the status is the move already chosen for the next step, so steering can be checked
 * without stepping. Food comes from the shared random generator, so tests that expect a certain
 * cell set the generator's state just before the call that draws.
 */
#include "effects/effect_probes.h"
#include "effects/snake.h"

#include "runtime/panel.h"
#include "runtime/platform.h"
#include "runtime/random.h"
#include "support/golden_frames.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace show {
namespace {

// Rows are counted from the top, so a negative y moves up.
constexpr snake_cell up{0, -1};
constexpr snake_cell right{1, 0};
constexpr snake_cell down{0, 1};
constexpr snake_cell left{-1, 0};

// Cells are listed head first: the head is at (12, 12) and the body hangs below it.
const std::vector<snake_cell> start_cells{{12, 12}, {12, 13}, {12, 14}, {12, 15}};

std::vector<snake_cell> cells_of(const snake_view& v) {
    // The view's cell array can be longer than the snake; just the first length entries belong to
    // it.
    return {v.cells.begin(), v.cells.begin() + v.length};
}
bool is_new_game(const snake_view& v) {
    // Food is left out of the comparison because a restart draws a different cell each time the
    // generator has moved on.
    return cells_of(v) == start_cells;
}

std::uint8_t at(const panel_frame& frame, snake_cell c) {
    return frame[static_cast<std::size_t>(c.y * board_side + c.x)];
}

// The cells of a snake of `length` cells lying in a serpentine from the bottom-left
// corner (the tail) along rows 23, 22, 21 ...; returned head first.
std::vector<snake_cell> serpentine(int length) {
    std::vector<snake_cell> path;
    for (int i = 0; i < length; ++i) {
        const int row = 23 - i / 24;
        // Odd strips run backwards so that consecutive cells stay neighbours: i = 23 is (23, 23)
        // and i = 24 is (23, 22).
        const int column = (i / 24) % 2 == 0 ? i % 24 : 23 - i % 24;
        path.push_back({static_cast<std::int8_t>(column), static_cast<std::int8_t>(row)});
    }
    return {path.rbegin(), path.rend()};
}

// A random state whose next two draws of rnd(24) give column x and row y.
std::uint32_t state_drawing(snake_cell c) {
    // The search has no other exit, so the cell must lie on the panel. It also leaves the
    // generator past the two draws, which is why callers pass the result to set_random_state.
    for (std::uint32_t s = 0;; ++s) {
        set_random_state(s);
        const auto x = random_below(24);
        const auto y = random_below(24);
        if (x == static_cast<std::uint32_t>(c.x) && y == static_cast<std::uint32_t>(c.y)) return s;
    }
}

TEST(snake, a_new_game_is_a_vertical_snake_and_food_from_the_fixed_seed) {
    // Any state other than the fixed seed will do: the food expected below shows that snake_start
    // seeds the generator itself.
    set_random_state(0x1234);
    snake_start();
    const snake_view v = snake_status();
    EXPECT_EQ(cells_of(v), start_cells);
    // The fixed seed's first two draws of rnd(24) are 20 and 21.
    EXPECT_EQ(v.food, (snake_cell{20, 21}));
    // Down toward the food is the body, so the first free fallback, up, is taken.
    EXPECT_EQ(v.direction, up);
    snake_render();
    int body = 0;
    for (const std::uint8_t level : panel) body += level == 32;
    EXPECT_EQ(body, 4);
    EXPECT_EQ(at(panel, v.food), 63);
}

TEST(snake, steers_row_first_then_column_and_falls_back_up_right_down_left) {
    struct steering_case {
        const char* what;
        std::vector<snake_cell> cells;
        snake_cell food;
        snake_cell direction;
    };
    // A snake trailing off to the left or right of a head at (12, 12).
    const std::vector<snake_cell> tail_left{{12, 12}, {11, 12}, {10, 12}, {9, 12}};
    const std::vector<snake_cell> tail_right{{12, 12}, {13, 12}, {14, 12}, {15, 12}};
    // The snake first closes the row distance, and turns to the column once it is in the food's
    // row. If that one move is blocked, it goes straight to the list up, right, down, left and
    // does not try the food's other axis first. Body cells, the tail included, and the panel's
    // outside count as blocked.
    const steering_case table[] = {
        {"food above", tail_left, {12, 3}, up},
        {"food below", tail_left, {12, 20}, down},
        {"food to the right in the same row", tail_left, {20, 12}, right},
        {"food to the left in the same row", tail_right, {2, 12}, left},
        {"food above and to the right: the row comes first", tail_left, {20, 3}, up},
        {"food below and to the left: the row comes first", tail_right, {2, 20}, down},
        {"food to the left, behind the body: up is the first fallback", tail_left, {2, 12}, up},
        {"up blocked too: right is next", {{12, 12}, {11, 12}, {11, 11}, {12, 11}}, {2, 12}, right},
        {"up and right blocked: down is next", {{0, 12}, {1, 12}, {1, 11}, {0, 11}}, {5, 11}, down},
        {"only left is free", {{12, 12}, {12, 13}, {13, 13}, {13, 12}, {13, 11}, {12, 11}}, {12, 0}, left},
        {"the tail's cell blocks although the tail would move on",
         {{5, 5}, {6, 5}, {6, 6}, {5, 6}},
         {5, 20},
         up},
        {"at the panel's edge the fallback skips the outside",
         {{0, 0}, {0, 1}, {0, 2}, {0, 3}},
         {0, 9},
         right},
    };
    for (const steering_case& c : table) {
        SCOPED_TRACE(c.what);
        snake_set_game(c.cells, c.food);
        EXPECT_EQ(snake_status().direction, c.direction);
        EXPECT_EQ(snake_status().length, c.cells.size());
    }
}

TEST(snake, a_trapped_snake_starts_a_new_game_at_once) {
    // The new game draws its food from the generator as it stands, so seeding here makes that food
    // (20, 21). Setting the position is enough to trigger the restart, since the direction is
    // chosen at that point.
    random_seed_fixed();
    // Head in the corner, boxed in by its own body; the tail blocks the cell below.
    snake_set_game(std::vector<snake_cell>{{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {10, 10});
    const snake_view v = snake_status();
    EXPECT_EQ(cells_of(v), start_cells);
    EXPECT_EQ(v.food, (snake_cell{20, 21}));
    EXPECT_EQ(v.direction, up);
}

TEST(snake, moves_a_cell_a_tick_and_grows_by_one_when_it_eats) {
    snake_set_game(std::vector<snake_cell>{{12, 12}, {12, 13}, {12, 14}, {12, 15}}, {12, 10});
    snake_step();
    EXPECT_EQ(cells_of(snake_status()), (std::vector<snake_cell>{{12, 11}, {12, 12}, {12, 13}, {12, 14}}));
    // The next step reaches the food at (12, 10) and draws a new one, so the state has to be
    // prepared between the two steps. The tail cell (12, 14) then stays, which makes the length 5.
    set_random_state(state_drawing({3, 3}));
    snake_step();
    EXPECT_EQ(cells_of(snake_status()),
              (std::vector<snake_cell>{{12, 10}, {12, 11}, {12, 12}, {12, 13}, {12, 14}}));
    EXPECT_EQ(snake_status().food, (snake_cell{3, 3}));
}

TEST(snake, eating_at_length_63_starts_a_new_game_in_the_same_tick) {
    struct length_case {
        int length;
        std::uint32_t length_after;
    };
    for (const length_case c : {length_case{62, 63}, length_case{63, 4}}) {
        SCOPED_TRACE(c.length);
        // 62 cells put the head at (13, 21) and 63 put it at (14, 21), both on a strip running
        // right with the next cell free. Food placed there is eaten in a single step.
        const std::vector<snake_cell> cells = serpentine(c.length);
        const snake_cell ahead{static_cast<std::int8_t>(cells[0].x + 1), cells[0].y};
        snake_set_game(cells, ahead);
        ASSERT_EQ(snake_status().direction, right);
        // Seeded after the position is set, so the draw made by eating is the first from the seed.
        // A restart does not seed again: its food comes from the draws that follow.
        random_seed_fixed();
        snake_step();
        const snake_view v = snake_status();
        EXPECT_EQ(v.length, c.length_after);
        if (c.length_after == 4) {
            EXPECT_EQ(cells_of(v), start_cells);
            // The eaten food's draw came first (20, 21), then the new game's (0, 12).
            EXPECT_EQ(v.food, (snake_cell{0, 12}));
        } else {
            EXPECT_EQ(v.cells[0], ahead);
            EXPECT_EQ(v.food, (snake_cell{20, 21}));
        }
    }
}

TEST(snake, food_can_land_on_the_cell_the_tail_just_left) {
    const std::vector<snake_cell> cells{{10, 10}, {10, 11}, {10, 12}, {10, 13}};
    const snake_cell vacated{10, 13};
    snake_set_game(cells, {10, 9});
    set_random_state(state_drawing(vacated));
    snake_step();
    snake_view v = snake_status();
    EXPECT_EQ(v.food, vacated);
    // Growing keeps the last cell, so (10, 13) holds both the tail and the new food.
    EXPECT_EQ(cells_of(v), (std::vector<snake_cell>{{10, 9}, {10, 10}, {10, 11}, {10, 12}, {10, 13}}));
    // Drawn over the body, and eaten once the tail has moved on and the snake comes round.
    snake_render();
    EXPECT_EQ(at(panel, vacated), 63);
    EXPECT_EQ(at(panel, {10, 12}), 32);
    int ticks = 0;
    // The limit keeps a snake that never gets there from looping forever. A restart would also end
    // the loop, at length 4, and fail the check for 6.
    while (snake_status().length == 5 && ticks < 100) {
        snake_step();
        ++ticks;
    }
    EXPECT_EQ(snake_status().length, 6u);
    EXPECT_LT(ticks, 100);
}

// Moves, food and restarts of a whole showing, from snake_start.
struct game_record {
    // Entry t is the state after t steps, with entry 0 taken right after the start. Each view must
    // hold its own copy of the cells, or the entries would all show the last position.
    std::vector<snake_view> ticks;
    test_support::frame_hashes hashes;
    int new_games = 0;
};

game_record play_game(int ticks) {
    game_record g;
    snake_start();
    for (int tick = 0; tick <= ticks; ++tick) {
        if (tick > 0) snake_step();
        snake_render();
        g.ticks.push_back(snake_status());
        // Tick 0 is the start position itself and would otherwise be counted as a restart.
        if (tick > 0 && is_new_game(g.ticks.back())) ++g.new_games;
        // Hashes are kept for ticks 0 and 1 and then each 120th, which makes 20 of them for 2160
        // ticks.
        if (tick % 120 == 0 || tick == 1) g.hashes[tick] = test_support::frame_hash(panel);
    }
    snake_stop();
    return g;
}

TEST(snake, every_showing_plays_the_same_game_move_for_move) {
    // The two showings begin from different generator states, so they can match only if the start
    // resets everything the game depends on.
    set_random_state(0);
    const game_record first = play_game(2160);
    set_random_state(0xCAFEF00D);
    const game_record second = play_game(2160);
    ASSERT_EQ(first.ticks.size(), second.ticks.size());
    for (std::size_t t = 0; t < first.ticks.size(); ++t) {
        ASSERT_EQ(cells_of(first.ticks[t]), cells_of(second.ticks[t])) << t;
        ASSERT_EQ(first.ticks[t].food, second.ticks[t].food) << t;
    }
    EXPECT_GT(first.new_games, 0) << "the showing never restarted its game";
    test_support::expect_golden("tests/effects/golden/snake_game.txt", "a snake game from snake_start",
                                first.hashes);
}

TEST(snake, every_step_goes_to_a_neighbouring_free_cell) {
    snake_start();
    for (int tick = 0; tick < 2160; ++tick) {
        const snake_view before = snake_status();
        snake_step();
        const snake_view after = snake_status();
        // A restart moves the head back to (12, 12), which is no neighbour of its old cell, so
        // such ticks are skipped.
        if (is_new_game(after)) continue;
        // The direction read before the step must be the move the step makes.
        ASSERT_EQ(after.cells[0].x, before.cells[0].x + before.direction.x) << tick;
        ASSERT_EQ(after.cells[0].y, before.cells[0].y + before.direction.y) << tick;
        for (std::uint32_t i = 1; i < after.length; ++i) ASSERT_NE(after.cells[i], after.cells[0]) << tick;
        ASSERT_GE(after.cells[0].x, 0);
        ASSERT_LT(after.cells[0].x, 24);
        ASSERT_GE(after.cells[0].y, 0);
        ASSERT_LT(after.cells[0].y, 24);
    }
}

TEST(snake, allocates_nothing) {
    // The count is compared across the whole run from start to stop, so a block still held at the
    // end would show up.
    const heap_usage before = heap_in_use();
    snake_start();
    for (int tick = 0; tick < 500; ++tick) {
        snake_step();
        snake_render();
    }
    snake_stop();
    EXPECT_EQ(heap_in_use().blocks, before.blocks);
}

} // namespace
} // namespace show
