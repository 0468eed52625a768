// The two roster scenes: every person of the roster in turn, first the name (spelled
// letter by letter, or scrolled), then the person's portrait animation fading out.
#pragma once

#include <cstdint>

namespace show {

// Entry being shown, 0 .. roster size - 1; set to 0 by each roster scene as it starts.
extern std::uint32_t roster_index;

// Ticks the portrait segment plays when a person's animation is missing from the archive.
inline constexpr std::uint32_t missing_portrait_ticks = 24;

// The portrait of the entry at roster_index: its animation once, then 64 ticks of fade.
void portrait_segment();

// Each name spelled by the name presentation in a transition drawn at random.
void name_roster_scene();

// Each full name scrolled across as a text segment in a style drawn at random.
void scrolled_roster_scene();

} // namespace show
