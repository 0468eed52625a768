// Name presentation: spells a text one letter at a time, each letter filling the panel
// in the large embossed font, moving from letter to letter through one of six
// transitions. Letter frames stay allocated until the next start (or release).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace show {

// A transition writes all 576 LEDs from frame a (the letter being left), frame b (the
// next letter) and blend 0..23 (23 = finished). It keeps no state.
using name_transition_routine = void (*)(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t blend);

struct name_transition {
    name_transition_routine transition;
    std::uint8_t speed;           // progress units (1/48 of a letter) per tick
    std::uint8_t ticks_per_letter; // ceil(48 / speed), for reference
};

// Ticks the scene waits after name_show_start: 48 * (letters - 1) / speed - 1, or
// 48 / speed when there are fewer than two letters (also when the letter frames could
// not be allocated): always at least 1, and short.
extern std::uint32_t name_show_duration;

// Starts presenting `text` (not copied, must outlive the presentation) with row `row` of
// name_transitions; clears the panel. With fewer than two characters, or without
// memory for the letter frames, the panel stays dark.
void name_show_start(const char* text, std::size_t row);
void name_show_step();
void name_show_render();
void name_show_stop(); // nothing: the frames are kept until the next start

// Releases the letter frames of the last presentation (library release).
void name_show_release();

// The transitions themselves, for tests and for the table above.
void fade_through_black(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t blend);
void crossfade(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t blend);
void comb_slide(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t blend);
void push_left(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t blend);
void side_wipe(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t blend);
void block_dissolve(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t blend);

inline constexpr std::array<name_transition, 6> name_transitions = {{
    // routine              speed  ticks per letter
    {&fade_through_black,   5,     10},
    {&crossfade,            5,     10},
    {&comb_slide,           3,     16},
    {&push_left,            5,     10},
    {&side_wipe,            4,     12},
    {&block_dissolve,       2,     24},
}};
static_assert([] {
    for (const auto& row : name_transitions)
        if (row.ticks_per_letter != (48 + row.speed - 1) / row.speed) return false;
    return true;
}());

} // namespace show
