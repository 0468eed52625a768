// The colour an LED of the red board shows at level 0..63 in the pictures people look at
// (the tools' PNGs): one curve for all of them.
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

} // namespace glowgrid
