// Plays one routine of the show as the script, a tick (step, then render) at a time,
// until it returns: how the scene tests measure a scene's length in ticks.
#pragma once

#include "library/lifecycle.h"
#include "runtime/script.h"

namespace test_support {
namespace play_detail {

inline void (*routine)() = nullptr; // set by play_to_end
inline bool returned = false;       // set by script once the routine has returned

inline void script() {
    routine();
    returned = true;
}

} // namespace play_detail

// Restarts the script at `routine` and plays until it returns; returns the ticks played,
// the last of which resumed the script after its last wait, or -1 when `limit` ticks
// passed first.
inline int play_to_end(void (*routine)(), int limit) {
    play_detail::routine = routine;
    play_detail::returned = false;
    show::script_restart(&play_detail::script);
    int ticks = 0;
    while (!play_detail::returned && ticks < limit) {
        show::step();
        show::render();
        ++ticks;
    }
    return play_detail::returned ? ticks : -1;
}

} // namespace test_support
