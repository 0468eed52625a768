#include "outputs/wiring.h"

#include "host_io/small_file.h"

#include <charconv>
#include <utility>
#include <vector>

namespace glowgrid {
namespace {

constexpr int side = show::board_side;
constexpr int most_leds = 4096; // a map's LED numbers stay below this
// A map file's size at most: 24 lines of 24 numbers take some 3 KiB, comments the rest.
constexpr std::size_t most_map_bytes = 64 * 1024;

// A cell of a grid, counted from the top left, and the grid's size in cells.
struct cell {
    int x;
    int y;
};
struct grid {
    int width;
    int height;
};

constexpr grid board{side, side};

// The wiring's mappers, each one step from where a pixel is to where its LED is.

// The cell seen in the mirror.
cell mirrored(cell c, grid g, mirroring mirror) {
    if (mirror == mirroring::horizontal || mirror == mirroring::both) c.x = g.width - 1 - c.x;
    if (mirror == mirroring::vertical || mirror == mirroring::both) c.y = g.height - 1 - c.y;
    return c;
}

// The cell of a square grid turned clockwise by whole quarters.
cell turned(cell c, grid square, int degrees) {
    for (int turn = 0; turn < degrees / 90; ++turn) c = {square.width - 1 - c.y, c.x};
    return c;
}

// The cell as counted from the chain's first corner instead of the top left.
cell from_corner(cell c, grid g, corner first) {
    if (first == corner::top_right || first == corner::bottom_right) c.x = g.width - 1 - c.x;
    if (first == corner::bottom_left || first == corner::bottom_right) c.y = g.height - 1 - c.y;
    return c;
}

// The cell and grid with the runs along x: a chain along columns is one along rows of
// the grid turned on its diagonal.
std::pair<cell, grid> along_runs(cell c, grid g, run_direction runs) {
    if (runs == run_direction::rows) return {c, g};
    return {{c.y, c.x}, {g.height, g.width}};
}

// The cell with every other run going back, for a zig-zag chain.
cell serpentine(cell c, grid g, bool zigzag) {
    if (zigzag && c.y % 2 == 1) c.x = g.width - 1 - c.x;
    return c;
}

// How the cells of a grid (the LEDs of a tile, or the tiles of the board) follow each
// other along the chain.
struct chain {
    corner first;
    run_direction runs;
    bool zigzag;
};

// The cell's place along the chain, 0 for the first.
int chain_number(cell c, grid g, const chain& order) {
    const auto [along, runs_grid] = along_runs(from_corner(c, g, order.first), g, order.runs);
    const cell placed = serpentine(along, runs_grid, order.zigzag);
    return placed.y * runs_grid.width + placed.x;
}

} // namespace

wiring_map wiring_from_settings(const wiring_settings& w) {
    wiring_map map;
    map.led_count = side * side;
    const grid tiles{w.tiles_across, w.tiles_down};
    const grid tile{side / w.tiles_across, side / w.tiles_down};
    const chain tile_order{w.tile_first, w.tile_runs, w.tile_zigzag};
    const chain led_order{w.first, w.runs, w.zigzag};
    for (int row = 0; row < side; ++row) {
        for (int column = 0; column < side; ++column) {
            // Where the picture's pixel lands on the board: mirrored, then turned clockwise.
            const cell on_board = turned(mirrored({column, row}, board, w.mirror), board, w.rotate);
            const int tile_number =
                chain_number({on_board.x / tile.width, on_board.y / tile.height}, tiles, tile_order);
            const int inside = chain_number({on_board.x % tile.width, on_board.y % tile.height}, tile, led_order);
            map.led[static_cast<std::size_t>(side * row + column)] = tile_number * tile.width * tile.height + inside;
        }
    }
    return map;
}

bool parse_wiring_map(std::string_view text, wiring_map& map, std::string& why) {
    map = {};
    std::vector<bool> used(most_leds, false);
    int rows = 0;
    int line_number = 0;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        ++line_number;
        // A comment runs from '#' to the end of its line, after the numbers or alone.
        line = line.substr(0, line.find('#'));
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const auto start = line.find_first_not_of(" \t\r");
        if (start == std::string_view::npos) continue;
        const std::string where = "map line " + std::to_string(line_number) + ": ";
        if (rows == side) {
            why = where + "more than 24 rows; allowed: 24 lines of 24 LED numbers";
            return false;
        }
        int columns = 0;
        std::size_t at = start;
        while (at < line.size()) {
            const auto stop = std::min(line.find_first_of(" \t\r", at), line.size());
            const std::string_view word = line.substr(at, stop - at);
            int number = 0;
            const auto [parsed_end, error] = std::from_chars(word.data(), word.data() + word.size(), number);
            if (error != std::errc{} || parsed_end != word.data() + word.size() || number < -1 ||
                number >= most_leds) {
                why = where + "'" + std::string(word) + "' is not an LED number; allowed: 0 to 4095, or -1 for none";
                return false;
            }
            if (columns == side) {
                why = where + "more than 24 numbers; allowed: 24 per line";
                return false;
            }
            if (number >= 0) {
                if (used[static_cast<std::size_t>(number)]) {
                    why = where + "LED " + std::to_string(number) + " appears twice; allowed: each LED once";
                    return false;
                }
                used[static_cast<std::size_t>(number)] = true;
                map.led_count = std::max(map.led_count, number + 1);
            }
            map.led[static_cast<std::size_t>(side * rows + columns)] = number;
            ++columns;
            at = line.find_first_not_of(" \t\r", stop);
            if (at == std::string_view::npos) break;
        }
        if (columns != side) {
            why = where + std::to_string(columns) + " numbers; allowed: 24 per line";
            return false;
        }
        ++rows;
    }
    if (rows != side) {
        why = "map has " + std::to_string(rows) + " rows; allowed: 24 lines of 24 LED numbers";
        return false;
    }
    return true;
}

bool load_wiring(const wiring_settings& wiring, wiring_map& map, std::string& why) {
    if (wiring.map_file.empty()) {
        map = wiring_from_settings(wiring);
        return true;
    }
    const small_file file = read_small_file(wiring.map_file, most_map_bytes);
    if (file.fault == small_file_fault::cannot_open) {
        why = "parameter map: cannot read '" + wiring.map_file + "'";
        return false;
    }
    if (file.fault != small_file_fault::none) {
        why = "parameter map: cannot read '" + wiring.map_file + "': " +
              small_file_problem(file, most_map_bytes, "a map file");
        return false;
    }
    if (!parse_wiring_map(file.text, map, why)) {
        why = "parameter map: " + wiring.map_file + ": " + why;
        return false;
    }
    return true;
}

} // namespace glowgrid
