// Real-time play with no view at all: the show stepped in 42 ms ticks for the player's
// consumers only, without SDL or OpenGL, on a machine without a display.
#pragma once

#include "host/player.h"

namespace glowgrid {

// Waits for nothing but the next tick or the player's wake-up.
class headless_view final : public player_view {
public:
    bool wait(std::chrono::microseconds time, int wake_fd) override;
};

} // namespace glowgrid
