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

} // namespace

void snake_scene() {
    snake_start();
    add_step(&snake_step);
    add_render(&snake_render);
    wait_ticks(snake_ticks);
    remove_step(&snake_step);
    remove_render(&snake_render);
    snake_stop();
}

void digit_rain_scene() {
    digit_rain_start();
    add_step(&digit_rain_step);
    add_render(&digit_rain_render);
    wait_ticks(digit_rain_ticks);
    remove_step(&digit_rain_step);
    remove_render(&digit_rain_render);
    digit_rain_stop();
}

} // namespace show
