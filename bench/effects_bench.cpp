// Cost of the effects per tick: one step and one render, the work a host frame asks of
// the show while the effect plays. Each benchmark keeps playing showings back to back,
// so a tick's figure includes its share of the starts and stops.
#include "effects/digit_rain.h"
#include "effects/snake.h"
#include "programme/programme.h"
#include "runtime/callbacks.h"
#include "library/lifecycle.h"
#include "runtime/panel.h"
#include "runtime/random.h"
#include "runtime/script.h"

#include <benchmark/benchmark.h>

namespace {

template <void (*start)(), void (*step)(), void (*render)(), void (*stop)(), int showing_ticks>
void bm_effect_tick(benchmark::State& state) {
    show::set_random_state(0);
    start();
    int tick = 0;
    for (auto _ : state) {
        step();
        render();
        benchmark::DoNotOptimize(show::panel.data());
        if (++tick == showing_ticks) {
            stop();
            start();
            tick = 0;
        }
    }
    stop();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(bm_effect_tick<show::digit_rain_start, show::digit_rain_step, show::digit_rain_render,
                         show::digit_rain_stop, 198>)
    ->Name("digit_rain/step_and_render");
BENCHMARK(bm_effect_tick<show::snake_start, show::snake_step, show::snake_render, show::snake_stop, 2160>)
    ->Name("snake/step_and_render");

// Step only: the game's steering scans the whole snake for each cell it tests.
void bm_snake_step(benchmark::State& state) {
    show::snake_start();
    int tick = 0;
    for (auto _ : state) {
        show::snake_step();
        if (++tick == 2160) {
            show::snake_start();
            tick = 0;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(bm_snake_step)->Name("snake/step");

// A whole showing of the digit rain: start, 198 ticks, stop.
void bm_digit_rain_showing(benchmark::State& state) {
    show::set_random_state(0);
    for (auto _ : state) {
        show::digit_rain_start();
        for (int tick = 0; tick < 198; ++tick) {
            show::digit_rain_step();
            show::digit_rain_render();
        }
        show::digit_rain_stop();
        benchmark::DoNotOptimize(show::panel.data());
    }
}
BENCHMARK(bm_digit_rain_showing)->Name("digit_rain/showing");

// The show as a host drives it: main_step + main_render through the programme, which
// plays the digit rain and the snake game in turn.
void bm_programme_tick(benchmark::State& state) {
    show::initialize();
    show::script_restart(&show::show_programme);
    for (auto _ : state) {
        show::step();
        show::render();
        benchmark::DoNotOptimize(show::panel.data());
    }
    // The abandoned script leaves its scene installed: take it down so the next run
    // starts from empty lists.
    for (std::size_t i = show::installed_count(show::step_list()); i-- > 0;)
        show::remove_step(show::step_list()[i]);
    for (std::size_t i = show::installed_count(show::render_list()); i-- > 0;)
        show::remove_render(show::render_list()[i]);
    show::programme_release();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(bm_programme_tick)->Name("programme/step_and_render");

} // namespace
