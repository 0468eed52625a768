#include "host_io/flare_glow.h"

#include <algorithm>
#include <cmath>

namespace glowgrid {

rgb_image make_flare_glow(int side) {
    rgb_image image;
    image.width = side;
    image.height = side;
    image.pixels.assign(static_cast<std::size_t>(side) * static_cast<std::size_t>(side) * 3, 0);
    const float centre = static_cast<float>(side) * 0.5f;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            // Distance from the centre of the pixel to the middle, 1 at the edge circle.
            const float dx = (static_cast<float>(x) + 0.5f - centre) / centre;
            const float dy = (static_cast<float>(y) + 0.5f - centre) / centre;
            const float d = std::min(1.0f, std::sqrt(dx * dx + dy * dy));
            // A bright core in a wide soft halo; both terms reach zero with zero slope at
            // the edge, so the sprite's square never shows.
            const float fall = 1.0f - d * d;
            const float core = std::pow(fall, 8.0f);
            const float halo = std::pow(fall, 1.5f);
            const float value = std::clamp(0.3f * core + 0.7f * halo, 0.0f, 1.0f);
            const auto level = static_cast<std::uint8_t>(std::lround(value * 255.0f));
            std::uint8_t* pixel = &image.pixels[(static_cast<std::size_t>(y) * side + x) * 3];
            pixel[0] = pixel[1] = pixel[2] = level;
        }
    }
    return image;
}

} // namespace glowgrid
