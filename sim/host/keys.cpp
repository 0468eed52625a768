/*
 * Maps a key code to its action without folding case: 'c' (99) swaps the colours, 'C' (67) gives
 * none.
 */
#include "host/keys.h"

namespace glowgrid {

key_action action_for_key(std::int32_t key) {
    switch (key) {
    case 27: return key_action::quit;
    case 'c': return key_action::swap_colours;
    case 'f': return key_action::toggle_flares;
    case 's': return key_action::skip_second;
    case 'p': return key_action::pause;
    case 'n': return key_action::single_step;
    default: return key_action::none;
    }
}

} // namespace glowgrid
