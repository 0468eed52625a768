// What the real-time player hands to every view and output after each render: the
// host's copy of the panel, the show's tick and the view settings the commands change.
#pragma once

#include "runtime/board.h"

#include <cstdint>
#include <span>

namespace glowgrid {

// What a view shows besides the panel; changed only by the player's commands.
struct view_settings {
    bool blue = false; // the board is blue: "swap colour" changes red and blue over
    bool glow = true;  // the glow sprites are drawn when set

    // What red and blue are multiplied by: 1 and 0, or 0 and 1 when the board is blue.
    float red_factor() const { return blue ? 0.0f : 1.0f; }
    float blue_factor() const { return blue ? 1.0f : 0.0f; }
};

// One frame, as every consumer receives it.
struct frame {
    std::span<const std::uint8_t, show::panel_bytes> panel; // levels 0..63, byte 24 · row + column; valid during the call only
    std::uint64_t tick;                        // main_step calls since the show started
    bool stepped;                              // the show was stepped and rendered for this frame;
                                               // false when the last panel is shown again (paused, a view change)
    bool paused;
    view_settings view;
};

// A view or an output. The player calls consume on its own thread, in the order the
// consumers were added; consume must not block (copy what is needed and return).
class frame_consumer {
public:
    virtual ~frame_consumer() = default;
    virtual void consume(const frame& shown) = 0;
};

} // namespace glowgrid
