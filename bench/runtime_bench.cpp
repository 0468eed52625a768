// Cost of the runtime's own work per tick: one main_step + main_render with a typical
// pair of callbacks installed, and one wait/resume round trip of the script coroutine.
#include "runtime/callbacks.h"
#include "library/lifecycle.h"
#include "runtime/panel.h"
#include "runtime/script.h"

#include <benchmark/benchmark.h>

namespace {

void noop_step() {}
void touch_render() { show::panel[0] ^= 1; }

void parked() {}

void one_tick_waits() {
    for (;;) show::wait_ticks(1);
}

void bm_step_and_render(benchmark::State& state) {
    show::initialize();
    show::script_restart(&parked);
    show::add_step(&noop_step);
    show::add_render(&touch_render);
    for (auto _ : state) {
        show::step();
        show::render();
    }
    show::remove_render(&touch_render);
    show::remove_step(&noop_step);
}
BENCHMARK(bm_step_and_render);

void bm_wait_resume_round_trip(benchmark::State& state) {
    show::initialize();
    show::script_restart(&one_tick_waits);
    show::step();
    for (auto _ : state) show::step(); // every step resumes the script, which waits again
    show::script_restart(&parked);
}
BENCHMARK(bm_wait_resume_round_trip);

} // namespace
