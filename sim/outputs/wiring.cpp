#include "outputs/wiring.h"

#include "host_io/small_file.h"

#include <charconv>
#include <vector>

namespace glowgrid {
namespace {

constexpr int side = show::board_side;
constexpr int most_leds = 4096; // a map's LED numbers stay below this
// A map file's size at most: 24 lines of 24 numbers take some 3 KiB, comments the rest.
constexpr std::size_t most_map_bytes = 64 * 1024;

// The number of the cell (x, y) in a width × height grid wired from `first` along
// `runs`, reversing every other run when zigzag is set.
int chain_position(int x, int y, int width, int height, corner first, run_direction runs, bool zigzag) {
    if (first == corner::top_right || first == corner::bottom_right) x = width - 1 - x;
    if (first == corner::bottom_left || first == corner::bottom_right) y = height - 1 - y;
    const bool along_rows = runs == run_direction::rows;
    const int run = along_rows ? y : x;
    const int length = along_rows ? width : height;
    int place = along_rows ? x : y;
    if (zigzag && run % 2 == 1) place = length - 1 - place;
    return run * length + place;
}

} // namespace

wiring_map wiring_from_settings(const wiring_settings& w) {
    wiring_map map;
    map.led_count = side * side;
    const int tile_width = side / w.tiles_across;
    const int tile_height = side / w.tiles_down;
    for (int row = 0; row < side; ++row) {
        for (int column = 0; column < side; ++column) {
            // Where the picture's pixel lands on the board: mirrored, then turned clockwise.
            int x = column;
            int y = row;
            if (w.mirror == mirroring::horizontal || w.mirror == mirroring::both) x = side - 1 - x;
            if (w.mirror == mirroring::vertical || w.mirror == mirroring::both) y = side - 1 - y;
            for (int turn = 0; turn < w.rotate / 90; ++turn) {
                const int turned_x = side - 1 - y;
                y = x;
                x = turned_x;
            }
            const int tile = chain_position(x / tile_width, y / tile_height, w.tiles_across, w.tiles_down,
                                            w.tile_first, w.tile_runs, w.tile_zigzag);
            const int inside =
                chain_position(x % tile_width, y % tile_height, tile_width, tile_height, w.first, w.runs, w.zigzag);
            map.led[static_cast<std::size_t>(side * row + column)] = tile * tile_width * tile_height + inside;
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
