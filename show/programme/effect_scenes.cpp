#include "programme/effect_scenes.h"

#include "effects/digit_rain.h"
#include "effects/snake.h"
#include "runtime/callbacks.h"
#include "runtime/script.h"

#include <cstdint>

namespace show {
namespace {

constexpr std::uint32_t snake_ticks = 2160;     // 90.72 s
constexpr std::uint32_t digit_rain_ticks = 198; // 8.316 s: rain, speed-up, label, then a pause on it

// Starts the effect, installs its step and render callbacks for `ticks` ticks, then
// removes them and stops it.
void play_effect(void (*start)(), callback step, callback render, void (*stop)(), std::uint32_t ticks) {
    start();
    add_step(step);
    add_render(render);
    wait_ticks(ticks);
    remove_step(step);
    remove_render(render);
    stop();
}

} // namespace

void snake_scene() { play_effect(&snake_start, &snake_step, &snake_render, &snake_stop, snake_ticks); }

void digit_rain_scene() {
    play_effect(&digit_rain_start, &digit_rain_step, &digit_rain_render, &digit_rain_stop, digit_rain_ticks);
}

} // namespace show
