#include "outputs/levels.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace glowgrid {
namespace {

TEST(levels, the_curve_keeps_0_at_0_never_decreases_and_gives_255_at_full) {
    for (const double gamma : {1.0, 2.2, 2.8, 4.0}) {
        for (const int brightness : {0, 1, 50, 99, 100}) {
            const auto curve = level_curve(gamma, brightness);
            EXPECT_EQ(curve[0], 0) << gamma << " " << brightness;
            for (std::size_t l = 1; l < 64; ++l) EXPECT_GE(curve[l], curve[l - 1]) << gamma << " " << l;
        }
        EXPECT_EQ(level_curve(gamma, 100)[63], 255) << gamma;
        EXPECT_EQ(level_curve(gamma, 0)[63], 0) << gamma;
        EXPECT_EQ(level_curve(gamma, 50)[63], 128) << gamma; // 127.5 rounds up
    }
    // Linear: 255 / 63 per level. The default 2.8 keeps the dim levels dark.
    EXPECT_EQ(level_curve(1.0, 100)[1], 4);
    EXPECT_EQ(level_curve(1.0, 100)[32], 130);
    EXPECT_EQ(level_curve(2.8, 100)[1], 0);
    EXPECT_EQ(level_curve(2.8, 100)[32], 38); // 255 · (32/63)^2.8
    EXPECT_EQ(level_curve(2.8, 100)[62], 244);
}

double draw_ma(const std::vector<std::uint8_t>& values, double channel_ma) {
    return std::accumulate(values.begin(), values.end(), 0.0) * channel_ma / 255.0;
}

TEST(levels, the_current_limit_scales_a_frame_down_to_its_budget_only_when_it_is_over) {
    std::vector<std::uint8_t> values(10, 255); // 10 channels at full: 200 mA at 20 mA each
    std::vector<std::uint8_t> copy = values;
    limit_current(copy, 20.0, 0); // no limit
    EXPECT_EQ(copy, values);
    limit_current(copy, 20.0, 200); // exactly at the budget
    EXPECT_EQ(copy, values);
    limit_current(copy, 20.0, 100);
    EXPECT_EQ(copy, std::vector<std::uint8_t>(10, 127));
    EXPECT_LE(draw_ma(copy, 20.0), 100.0);

    std::vector<std::uint8_t> mixed = {0, 1, 64, 128, 255, 255};
    limit_current(mixed, 20.0, 30);
    EXPECT_LE(draw_ma(mixed, 20.0), 30.0);
    EXPECT_EQ(mixed[0], 0);
    for (std::size_t i = 1; i < mixed.size(); ++i) EXPECT_GE(mixed[i], mixed[i - 1]); // the order stays

    std::vector<std::uint8_t> dark(576 * 3, 0);
    limit_current(dark, 20.0, 1);
    EXPECT_EQ(dark, std::vector<std::uint8_t>(576 * 3, 0));
    std::vector<std::uint8_t> full(576 * 3, 255);
    limit_current(full, 20.0, 1); // a budget below one channel's step darkens everything
    EXPECT_EQ(full, std::vector<std::uint8_t>(576 * 3, 0));
}

TEST(levels, panels_become_channels_through_the_wiring_the_curve_the_colour_and_the_order) {
    output_settings s;
    std::string why;
    ASSERT_TRUE(parse_output_url("ddp://h?zigzag=yes&colour=ff8000&order=grb&gamma=1", s, why)) << why;
    const channel_layout layout = make_channel_layout(s, wiring_from_settings(s.wiring));
    ASSERT_EQ(layout.channel_count(), 576 * 3);
    std::array<std::uint8_t, 576> panel{};
    panel[0] = 63;       // LED 0
    panel[24] = 63;      // row 1 runs backwards: LED 47
    panel[24 + 23] = 32; // LED 24
    std::vector<std::uint8_t> out(576 * 3, 9);
    panel_to_channels(layout, panel, out);
    // Green first, then red, then blue: orange is 255 red and 128 green.
    EXPECT_EQ(std::vector<std::uint8_t>(out.begin(), out.begin() + 3), (std::vector<std::uint8_t>{128, 255, 0}));
    EXPECT_EQ(std::vector<std::uint8_t>(out.begin() + 141, out.begin() + 144), (std::vector<std::uint8_t>{128, 255, 0}));
    EXPECT_EQ(std::vector<std::uint8_t>(out.begin() + 72, out.begin() + 75), (std::vector<std::uint8_t>{65, 130, 0}));
    EXPECT_EQ(std::accumulate(out.begin(), out.end(), 0), 2 * (128 + 255) + 65 + 130);

    ASSERT_TRUE(parse_output_url("ddp://h?channels=1&brightness=50&gamma=1&current-limit=1000&channel-ma=10", s, why));
    const channel_layout mono = make_channel_layout(s, wiring_from_settings(s.wiring));
    ASSERT_EQ(mono.channel_count(), 576);
    panel.fill(63);
    std::vector<std::uint8_t> dim(576);
    panel_to_channels(mono, panel, dim);
    // 576 channels at 128 would draw 2891 mA; the 1000 mA budget leaves each at 44.
    EXPECT_EQ(dim, std::vector<std::uint8_t>(576, 44));
}

// A channel is round(255 · (level / 63) ^ gamma · brightness / 100 · colour / 255), rounded
// once: rounding the curve first and then the colour puts these one step off.
TEST(levels, a_mixed_colour_is_rounded_once_from_the_exact_value) {
    const struct {
        const char* parameters;
        int level;
        std::array<std::uint8_t, 3> channels; // red, green, blue
    } cases[] = {
        {"colour=ff8000&gamma=1", 12, {49, 24, 0}},  // green 24.38, not 25 (round(48.57) · 128 / 255)
        {"colour=ff8000&gamma=1", 48, {194, 98, 0}}, // green 97.52, not 97
        {"colour=808080&gamma=2.2", 4, {0, 0, 0}},   // 0.297, not 1 (round(0.59) · 128 / 255)
        {"colour=404040&gamma=1&brightness=50", 63, {32, 32, 32}}, // 32.0 exactly
        {"colour=ffffff&brightness=50", 63, {128, 128, 128}},      // 127.5 rounds up
    };
    for (const auto& c : cases) {
        output_settings s;
        std::string why;
        ASSERT_TRUE(parse_output_url(std::string("ddp://h?") + c.parameters, s, why)) << why;
        const channel_layout layout = make_channel_layout(s, wiring_from_settings(s.wiring));
        std::array<std::uint8_t, 576> panel{};
        panel[0] = static_cast<std::uint8_t>(c.level);
        std::vector<std::uint8_t> out(576 * 3);
        panel_to_channels(layout, panel, out);
        EXPECT_EQ((std::array<std::uint8_t, 3>{out[0], out[1], out[2]}), c.channels)
            << c.parameters << ", level " << c.level;
    }
    // A full channel is the curve itself, at every level.
    output_settings red;
    std::string why;
    ASSERT_TRUE(parse_output_url("ddp://h?gamma=2.2&brightness=77", red, why)) << why;
    const channel_layout layout = make_channel_layout(red, wiring_from_settings(red.wiring));
    EXPECT_EQ(layout.colour_table[0], level_curve(2.2, 77));
}

} // namespace
} // namespace glowgrid
