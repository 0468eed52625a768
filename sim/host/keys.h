// What a key does, the same in every view. Keys come as SDL key codes: a letter is its
// lower-case character whatever Shift or Caps Lock say, Escape is 27.
#pragma once

#include <cstdint>

namespace glowgrid {

enum class key_action {
    none,
    quit,          // Escape
    swap_colours,  // C: red and blue factors change places
    toggle_flares, // F: the glow sprites on or off
    skip_second,   // S: 1000 ms added to the next stepping
    pause,         // P: the show pauses or resumes; the camera keeps turning
    single_step,   // N: one tick while paused
};

key_action action_for_key(std::int32_t key);

} // namespace glowgrid
