// The top of the show script: a fixed opening, then scenes drawn at random with fixed
// weights, never the same scene twice in a row, forever.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace show {

struct scene {
    void (*routine)();
    std::uint32_t low;  // drawn values low..high (inclusive) pick this scene
    std::uint32_t high;
};

inline constexpr std::uint32_t scene_range = 340;

// Index of the scene the loop chose last; 0xFF until the loop's first choice.
extern std::uint8_t last_scene;

// Index of the scene table entry whose range holds the drawn value v (0..339).
std::size_t scene_for(std::uint32_t v);

// The digit rain, the class heading in the edge-gradient style, the whole roster spelled.
void opening();

// The part of the opening under way, set by opening() as each part starts (the roster's
// person is roster_index): how a tool finds the tick at which a part begins.
enum class opening_part : std::uint8_t { not_begun, digit_rain, heading, names, done };
extern opening_part opening_now;

// The loop's choice: draw (again while the draw repeats last_scene) and remember it.
std::size_t choose_next_scene();

// One pass of the loop: choose a scene and play it.
void play_next_scene();

// The script's entry. Never returns.
void show_programme();

// Releases the work memory of the effects that the suspended script has started and
// not yet stopped. Called when the library is released, after which the script is
// never resumed; harmless when no effect is running.
void programme_release();

} // namespace show
