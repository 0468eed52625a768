// From panel levels to the values an output sends: the wiring map, the curve with the
// brightness, the colour and channel order, and the current limit.
#pragma once

#include "outputs/output_settings.h"
#include "outputs/wiring.h"

#include <array>
#include <cstdint>
#include <span>

namespace glowgrid {

// The output value of each level 0..63: round(255 · (level / 63) ^ gamma · brightness / 100).
// 0 gives 0, the values never decrease, and 63 at 100 % gives 255.
std::array<std::uint8_t, 64> level_curve(double gamma, int brightness);

// Scales every value down, in proportion, when their estimated draw (value / 255 ·
// channel_ma, summed) exceeds budget_ma; a budget of 0 means no limit. Afterwards the
// estimated draw is at most the budget.
void limit_current(std::span<std::uint8_t> values, double channel_ma, int budget_ma);

// Everything one output needs to turn a panel into its channel values, prepared once.
struct channel_layout {
    wiring_map wiring;
    std::array<std::uint8_t, 64> curve{};
    // With 3 channels: the value of each channel of a level-l LED is colour_table[c][l],
    // round(255 · (l / 63) ^ gamma · brightness / 100 · colour / 255), rounded once.
    std::array<std::array<std::uint8_t, 64>, 3> colour_table{};
    int channels = 3;
    double channel_ma = 20.0;
    int current_limit_ma = 0;

    // led_count · channels.
    int channel_count() const { return wiring.led_count * channels; }
};

channel_layout make_channel_layout(const output_settings& settings, const wiring_map& wiring);

// Writes the panel's values into out (channel_count() bytes; LEDs that no position
// drives stay 0), then applies the current limit.
void panel_to_channels(const channel_layout& layout, std::span<const std::uint8_t, show::panel_bytes> panel,
                       std::span<std::uint8_t> out);

} // namespace glowgrid
