// Fade-out: a filter laid over the effect drawn before it in the render pass. It
// darkens the panel a little more every tick until it is black (64 ticks).
#pragma once

#include <cstdint>

namespace show {

void fade_start();  // fade_level = 0
void fade_step();   // fade_level += 4, saturating at 255
void fade_render(); // every LED: level * (255 - fade_level) / 256, in place
void fade_stop();   // nothing to release

} // namespace show
