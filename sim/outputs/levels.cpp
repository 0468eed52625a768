#include "outputs/levels.h"

#include <algorithm>
#include <cmath>

namespace glowgrid {

namespace {

// A level's value before rounding: 255 · (level / 63) ^ gamma · brightness / 100.
double exact_value(int level, double gamma, int brightness) {
    return 255.0 * std::pow(level / 63.0, gamma) * brightness / 100.0;
}

std::uint8_t rounded(double value) { return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L)); }

} // namespace

std::array<std::uint8_t, 64> level_curve(double gamma, int brightness) {
    std::array<std::uint8_t, 64> curve{};
    for (int level = 0; level < 64; ++level)
        curve[static_cast<std::size_t>(level)] = rounded(exact_value(level, gamma, brightness));
    return curve;
}

void limit_current(std::span<std::uint8_t> values, double channel_ma, int budget_ma) {
    if (budget_ma <= 0) return;
    std::uint64_t sum = 0;
    for (const std::uint8_t v : values) sum += v;
    const double draw_ma = static_cast<double>(sum) * channel_ma / 255.0;
    if (draw_ma <= budget_ma) return;
    // Rounding down keeps the scaled draw at or under the budget.
    const double scale = budget_ma / draw_ma;
    for (std::uint8_t& v : values) v = static_cast<std::uint8_t>(std::floor(v * scale));
}

channel_layout make_channel_layout(const output_settings& settings, const wiring_map& wiring) {
    channel_layout layout;
    layout.wiring = wiring;
    layout.curve = level_curve(settings.gamma, settings.brightness);
    layout.channels = settings.channels;
    layout.channel_ma = settings.channel_ma;
    layout.current_limit_ma = settings.current_limit_ma;
    // Rounded once, from the exact value: rounding the curve first and the colour after
    // would put some levels of a mixed colour one step off. A full channel (255) scales
    // by exactly 1, so it keeps the curve's values.
    for (std::size_t slot = 0; slot < 3; ++slot) {
        const double share = settings.colour[settings.channel_order[slot]] / 255.0;
        for (int level = 0; level < 64; ++level)
            layout.colour_table[slot][static_cast<std::size_t>(level)] =
                rounded(exact_value(level, settings.gamma, settings.brightness) * share);
    }
    return layout;
}

void panel_to_channels(const channel_layout& layout, std::span<const std::uint8_t, show::panel_bytes> panel,
                       std::span<std::uint8_t> out) {
    std::fill(out.begin(), out.end(), std::uint8_t{0});
    for (std::size_t position = 0; position < show::panel_bytes; ++position) {
        const int led = layout.wiring.led[position];
        if (led < 0) continue;
        const std::size_t level = std::min<std::size_t>(panel[position], show::top_level);
        if (layout.channels == 1) {
            out[static_cast<std::size_t>(led)] = layout.curve[level];
        } else {
            for (std::size_t slot = 0; slot < 3; ++slot)
                out[3 * static_cast<std::size_t>(led) + slot] = layout.colour_table[slot][level];
        }
    }
    limit_current(out.first(static_cast<std::size_t>(layout.channel_count())), layout.channel_ma,
                  layout.current_limit_ma);
}

} // namespace glowgrid
