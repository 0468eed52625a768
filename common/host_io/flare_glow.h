// The picture every flare sprite shows: a soft round glow, white at the centre and
// falling off smoothly to black at the edge of the square.
#pragma once

#include "host_io/rgb_image.h"

namespace glowgrid {

// A side × side glow, grey (red = green = blue), brightest in the middle and 0 at and
// beyond the inscribed circle's edge.
rgb_image make_flare_glow(int side);

// The side of the board's glow texture (flare2.jpg), in texels: a sprite is about 17
// pixels wide at 400 × 400, so more detail would be lost.
inline constexpr int flare_glow_side = 64;

} // namespace glowgrid
