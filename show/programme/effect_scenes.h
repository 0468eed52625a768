// The two scenes that play a single effect for a fixed time: the snake game and the
// digit rain. Each starts its effect, installs its step and then its render callback,
// waits, removes them in the order they were added (step, then render; they sit in
// different lists, so the order does not matter) and stops the effect, leaving both
// lists as it found them.
#pragma once

namespace show {

// The self-playing snake game for 2160 ticks; the same game every time.
void snake_scene();

// The digit rain for 198 ticks, long enough for its label to stand complete. Also the
// opening of the show.
void digit_rain_scene();

} // namespace show
