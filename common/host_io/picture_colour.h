// The colour an LED of the red board shows at level 0..63 in the pictures people look at
// (the tools' PNGs): one curve for all of them; and the 3-D board's own rule, for the
// pictures that show a level as the board does.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace glowgrid {

struct picture_rgb {
    std::uint8_t r, g, b;
};

// A faint dark-red body at level 0 (an unlit diode still shows, and so does the grid),
// rising to a hot red with a pale core at 63. The curve keeps the upper levels (48
// against 63) apart. Levels above 63 are drawn as 63.
inline picture_rgb picture_colour_of(int level) {
    const double t = std::pow(std::clamp(level, 0, 63) / 63.0, 1.8);
    return {static_cast<std::uint8_t>(std::lround(30 + 225 * t)), static_cast<std::uint8_t>(std::lround(10 + 100 * t * t)),
            static_cast<std::uint8_t>(std::lround(10 + 80 * t * t))};
}

// The 3-D board's own rule for level v, which its renderer and the pictures drawn like it
// share: the LED body shows 0.25 + v·3/256 of the full colour (0.25 dark, 0.98828125 at
// 63), and from level 48 on its glow sprite is tinted (v − 48)·16 of 255, so 48 adds
// nothing and 63 the most (240).
inline constexpr float board_level_step = 0.01171875f; // 3/256 per level
inline constexpr int board_glow_threshold = 48;
inline constexpr int board_glow_gain = 16;

inline float board_body_level(std::uint8_t v) { return 0.25f + static_cast<float>(v) * board_level_step; }
inline int board_glow_tint(std::uint8_t v) {
    return v < board_glow_threshold ? 0 : (v - board_glow_threshold) * board_glow_gain;
}

} // namespace glowgrid
