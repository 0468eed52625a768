// Where each of the panel's 576 positions sits on the real board's chain of LEDs.
#pragma once

#include "outputs/output_settings.h"
#include "runtime/board.h"

#include <array>
#include <string>
#include <string_view>

namespace glowgrid {

// For each panel position (24 · row + column, from the top left) the LED number it
// drives, or -1 for none; led_count is one more than the highest LED number.
struct wiring_map {
    std::array<int, show::panel_bytes> led{};
    int led_count = 0;

    bool operator==(const wiring_map&) const = default;
};

// The map the wiring parameters describe (without a map file): every position gets
// its own LED, 0..575.
wiring_map wiring_from_settings(const wiring_settings& wiring);

// Reads a map file's text: 24 lines of 24 whole numbers separated by spaces or tabs,
// each an LED number 0..4095 or -1 for none, no number twice; a '#' starts a comment
// that runs to the end of its line (alone or after the numbers), and blank lines are
// skipped. False with one line naming the line and the fault.
bool parse_wiring_map(std::string_view text, wiring_map& map, std::string& why);

// The map for an output: from its map file when it names one, otherwise from the
// wiring parameters. False with one line when the file cannot be read, is not a regular
// file or is larger than 64 KiB (never read past that), or is bad.
bool load_wiring(const wiring_settings& wiring, wiring_map& map, std::string& why);

} // namespace glowgrid
